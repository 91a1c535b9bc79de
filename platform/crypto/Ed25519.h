// Ed25519 signing keys (RFC 8032): 32-byte private keys (the seed form), 32-byte public keys and
// 64-byte signatures, all as raw bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/SecretBytes.h"

namespace vornik::platform::crypto {

inline constexpr std::size_t kEd25519KeySize = 32;
inline constexpr std::size_t kEd25519SignatureSize = 64;

class VORNIK_PLATFORM_EXPORT Ed25519PublicKey {
 public:
  /// The key of `raw`; raises the framework's IncorrectKeySize unless it has 32 bytes.
  static Ed25519PublicKey fromRawRepresentation(std::span<const std::uint8_t> raw);

  const std::array<std::uint8_t, kEd25519KeySize>& rawRepresentation() const { return raw_; }
  /// Whether `signature` is a valid signature of `data` under this key; never raises.
  bool isValidSignature(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> data) const;

 private:
  friend class Ed25519PrivateKey;
  Ed25519PublicKey() = default;
  std::array<std::uint8_t, kEd25519KeySize> raw_{};
};

/// A private key; its bytes, and those of every copy, are wiped when freed.
class VORNIK_PLATFORM_EXPORT Ed25519PrivateKey {
 public:
  /// A new random key. Raises UnderlyingCoreCryptoError when the library fails.
  Ed25519PrivateKey();
  /// The key of the 32-byte seed `raw`; raises the framework's IncorrectKeySize for any other length.
  static Ed25519PrivateKey fromRawRepresentation(std::span<const std::uint8_t> raw);

  /// The 32-byte seed.
  SecretBytes rawRepresentation() const { return seed_; }
  const Ed25519PublicKey& publicKey() const { return publicKey_; }
  /// The 64-byte signature of `data`, the whole of it as the message. Raises UnderlyingCoreCryptoError
  /// when the library fails.
  std::vector<std::uint8_t> signature(std::span<const std::uint8_t> data) const;

 private:
  struct Seed {};
  Ed25519PrivateKey(Seed, std::span<const std::uint8_t> raw);
  void derivePublicKey();
  SecretBytes seed_;
  Ed25519PublicKey publicKey_;
};

}  // namespace vornik::platform::crypto
