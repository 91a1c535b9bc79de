/*
 * Fills a caller's buffer from OpenSSL's generator, one piece at a time.
 */
#include "vornik/platform/security/SecureRandom.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace vornik::platform::security {

OSStatus randomCopyBytes(std::span<std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // RAND_bytes takes an int count, so a span longer than INT_MAX is filled over several calls.
    // If one call fails, the function answers kStatusIO at once.
    const std::size_t chunk = std::min<std::size_t>(bytes.size(), INT_MAX);
    if (RAND_bytes(bytes.data(), static_cast<int>(chunk)) != 1) return kStatusIO;
    bytes = bytes.subspan(chunk);
  }
  return kStatusSuccess;
}

}  // namespace vornik::platform::security
