#include "vornik/telemetry/crypto/Base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace vornik::dfp {

std::string base64Encode(const void* bytes, std::size_t count) {
  // EVP_EncodeBlock takes an int count: encode in whole groups of 3 bytes.
  constexpr std::size_t kChunk = 3 * 1024 * 1024;
  std::string text((count + 2) / 3 * 4, '\0');
  const auto* in = static_cast<const unsigned char*>(bytes);
  std::size_t written = 0;
  for (std::size_t done = 0; done < count;) {
    const std::size_t take = std::min(kChunk, count - done);
    // The encoder writes a terminating NUL after its output: give it a buffer of its own.
    std::string chunk((take + 2) / 3 * 4 + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(chunk.data()), in + done, static_cast<int>(take));
    text.replace(written, static_cast<std::size_t>(length), chunk.data(), static_cast<std::size_t>(length));
    written += static_cast<std::size_t>(length);
    done += take;
  }
  return text;
}

}  // namespace vornik::dfp
