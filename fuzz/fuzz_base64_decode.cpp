// The Base64 reader on arbitrary text: it answers bytes or nothing, never crashes, and what it
// answers encodes back to text that decodes to the same bytes. The secret forms agree with it.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "vornik/platform/foundation/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto bytes = vornik::platform::base64Decode(text);
  const auto secret = vornik::platform::base64DecodeSecret(text);
  if (bytes.has_value() != secret.has_value()) std::abort();
  if (!bytes) return 0;
  if (!std::equal(bytes->begin(), bytes->end(), secret->begin(), secret->end())) std::abort();
  const auto encoded = vornik::platform::base64Encode(*bytes);
  const auto secretEncoded = vornik::platform::base64EncodeSecret(*secret);
  if (!std::equal(encoded.begin(), encoded.end(), secretEncoded.begin(), secretEncoded.end())) std::abort();
  if (bytes->size() > size) std::abort();
  const auto again = vornik::platform::base64Decode(encoded);
  if (again != bytes) std::abort();
  return 0;
}
