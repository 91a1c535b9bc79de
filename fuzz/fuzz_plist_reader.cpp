// The property-list file reader on arbitrary file contents: it answers a dictionary or nothing,
// never crashes, and answers the same keys again for the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vornik/platform/foundation/PropertyListSerialization.h"

using vornik::platform::PropertyListSerialization;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto first = PropertyListSerialization::dictionaryWithData(bytes);
  const auto second = PropertyListSerialization::dictionaryWithData(bytes);
  if (first.has_value() != second.has_value()) std::abort();
  if (!first) return 0;
  // Values are not compared: a real may be NaN, which equals nothing.
  if (first->size() != second->size()) std::abort();
  for (auto a = first->begin(), b = second->begin(); a != first->end(); ++a, ++b) {
    if (a->first != b->first || a->second.index() != b->second.index()) std::abort();
  }
  return 0;
}
