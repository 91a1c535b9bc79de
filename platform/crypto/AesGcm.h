// AES in Galois/Counter Mode (NIST SP 800-38D): 96-bit nonce, 128-bit tag, no additional data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/crypto/SymmetricKey.h"
#include "vornik/platform/foundation/SecretBytes.h"

namespace vornik::platform::crypto::aes_gcm {

inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

/// A 12-byte nonce.
struct VORNIK_PLATFORM_EXPORT Nonce {
  std::array<std::uint8_t, kNonceSize> bytes{};

  /// A fresh nonce from the secure random generator; raises UnderlyingCoreCryptoError when the
  /// generator fails.
  static Nonce random();
  /// The nonce of `bytes`; raises the framework's IncorrectParameterSize unless there are 12.
  static Nonce fromBytes(std::span<const std::uint8_t> bytes);
};

/// A sealed box in its combined form: nonce (12 bytes), ciphertext (as long as the plain text),
/// tag (16 bytes).
class VORNIK_PLATFORM_EXPORT SealedBox {
 public:
  /// A box read from its combined form (copied). Raises the framework's IncorrectParameterSize
  /// for fewer than 28 bytes.
  static SealedBox fromCombined(std::span<const std::uint8_t> combined);
  /// The same, taking over `combined` without a copy.
  static SealedBox fromCombined(std::vector<std::uint8_t>&& combined);

  std::span<const std::uint8_t> nonce() const;
  std::span<const std::uint8_t> ciphertext() const;
  std::span<const std::uint8_t> tag() const;

  /// The combined form. It is always present here, because every box has a 12-byte nonce; it is
  /// optional because the platform's boxes with other nonce lengths have none.
  std::optional<std::vector<std::uint8_t>> combined() const&;
  std::optional<std::vector<std::uint8_t>> combined() &&;

 private:
  friend SealedBox seal(std::span<const std::uint8_t>, const SymmetricKey&, std::optional<Nonce>);
  explicit SealedBox(std::vector<std::uint8_t> combined) : combined_(std::move(combined)) {}
  std::vector<std::uint8_t> combined_;
};

/// Seals `plainText` under `key` (16, 24 or 32 bytes) with `nonce`, or a fresh random nonce when
/// none is given. Raises the framework's IncorrectKeySize for other key lengths and
/// UnderlyingCoreCryptoError when the library fails.
VORNIK_PLATFORM_EXPORT SealedBox seal(std::span<const std::uint8_t> plainText, const SymmetricKey& key,
                                      std::optional<Nonce> nonce = std::nullopt);

/// Opens `box` under `key` and answers the plain text (wiped when freed). Raises the framework's IncorrectKeySize for
/// a key of another length than 16, 24 or 32 bytes, AuthenticationFailure when the tag does not
/// match (wrong key, changed byte), UnderlyingCoreCryptoError when the library fails.
VORNIK_PLATFORM_EXPORT SecretBytes open(const SealedBox& box, const SymmetricKey& key);

/// open(SealedBox::fromCombined(combined), key) without copying `combined`; the same errors.
VORNIK_PLATFORM_EXPORT SecretBytes openCombined(std::span<const std::uint8_t> combined, const SymmetricKey& key);

}  // namespace vornik::platform::crypto::aes_gcm
