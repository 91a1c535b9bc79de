/*
 * Builds keys either by copying the caller's bytes into wiped storage or by filling a newly sized
 * buffer from OpenSSL's random generator.
 */
#include "vornik/platform/crypto/SymmetricKey.h"

#include <openssl/rand.h>

#include <climits>

#include "vornik/platform/crypto/OpenSsl.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform::crypto {

SymmetricKey::SymmetricKey(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}

SymmetricKey SymmetricKey::generate(std::size_t bitCount) {
  // The INT_MAX bound keeps the byte count within the int that RAND_bytes takes. For example, 256
  // bits gives 32 bytes.
  if (bitCount == 0 || bitCount % 8 != 0 || bitCount / 8 > INT_MAX) {
    throw InvalidArgumentException("a key size must be a positive multiple of 8 bits");
  }
  SymmetricKey key;
  key.bytes_.resize(bitCount / 8);
  if (RAND_bytes(key.bytes_.data(), static_cast<int>(key.bytes_.size())) != 1) {
    throw internal::libraryFailure("random key generation failed");
  }
  return key;
}

}  // namespace vornik::platform::crypto
