// A symmetric key: bytes that are wiped when the key dies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/SecretBytes.h"

namespace vornik::platform::crypto {

class VORNIK_PLATFORM_EXPORT SymmetricKey {
 public:
  /// A key holding a copy of `bytes`, whatever their length (the algorithm checks the length).
  explicit SymmetricKey(std::span<const std::uint8_t> bytes);
  /// A new key of `bitCount` bits from the secure random generator. Raises InvalidArgumentException
  /// when `bitCount` is 0 or not a multiple of 8, and the framework's UnderlyingCoreCryptoError when
  /// the generator fails.
  static SymmetricKey generate(std::size_t bitCount = 256);

  std::size_t bitCount() const { return bytes_.size() * 8; }
  /// The key's bytes; valid as long as the key.
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  SymmetricKey() = default;
  SecretBytes bytes_;
};

}  // namespace vornik::platform::crypto
