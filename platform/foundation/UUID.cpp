/*
 * Produces version-4 UUID text from OpenSSL's secure random bytes, raising IllegalStateException
 * when RAND_bytes fails.
 */
#include "vornik/platform/foundation/UUID.h"

#include <openssl/rand.h>

#include <array>
#include <cstdint>

#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform {

std::string randomUUIDString() {
  std::array<std::uint8_t, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw IllegalStateException(std::string("The secure random source failed"));
  }
  // The high nibble of byte 6 is forced to 4, the version, and the top two bits of byte 8 to
  // binary 10, the RFC 4122 variant.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 hex digits, 36
    // characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace vornik::platform
