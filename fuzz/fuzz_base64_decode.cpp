// The Base64 reader on arbitrary text: it answers bytes or nothing, never crashes, and what it
// answers encodes back to text that decodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vornik/platform/foundation/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto bytes = vornik::platform::base64Decode(text);
  if (!bytes) return 0;
  if (bytes->size() > size) std::abort();
  const auto again = vornik::platform::base64Decode(vornik::platform::base64Encode(*bytes));
  if (again != bytes) std::abort();
  return 0;
}
