/*
 * Checks that a byte buffer is well-formed UTF-8, one sequence at a time, and only then copies it
 * unchanged into a std::string.
 */
#include "vornik/shared/common/utils/DataText.h"

#include <cstdint>

#include "vornik/platform/foundation/Utf8.h"

namespace vornik::sdk::utils {
namespace {

bool isWellFormedUtf8(const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size;) {
    const std::size_t length = platform::utf8SequenceLength(bytes + i, size - i);
    // A length of zero means no well-formed sequence starts at i. An empty buffer never enters the
    // loop and passes.
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::optional<std::string> toUtf8String(const platform::Data& data) {
  if (!isWellFormedUtf8(data.bytes(), data.length())) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(data.bytes()), data.length());
}

}  // namespace vornik::sdk::utils
