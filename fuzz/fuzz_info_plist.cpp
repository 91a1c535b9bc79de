// The bundle identifier reader on arbitrary Info.plist contents: it answers a safe reverse-DNS name
// or nothing, never crashes (deep nesting included), and answers the same for the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vornik/platform/foundation/ApplicationContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto identifier = vornik::platform::bundleIdentifierFromInfoPlist(bytes);
  if (identifier != vornik::platform::bundleIdentifierFromInfoPlist(bytes)) std::abort();
  if (!identifier) return 0;
  if (identifier->empty() || *identifier == "." || *identifier == "..") std::abort();
  for (const char c : *identifier) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!allowed) std::abort();
  }
  return 0;
}
