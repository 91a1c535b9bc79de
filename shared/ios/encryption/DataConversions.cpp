/*
 * Copies bytes between platform data objects and byte vectors in both directions; an absent data
 * object becomes an empty vector.
 */
#include "vornik/shared/ios/encryption/DataConversions.h"

#include <cstddef>

#include "vornik/platform/foundation/Throwable.h"

namespace vornik::sdk::encryption {

std::vector<std::uint8_t> toByteArray(const platform::Data& data) {
  const std::size_t length = data.length();
  // 2^31 is 2147483648, so a length of 2147483647 still converts and a length of 2147483648
  // raises.
  if (length >= (std::size_t{1} << 31)) {
    throw platform::InvalidArgumentException("a data object of " + std::to_string(length) +
                                             " bytes does not fit in a byte array");
  }
  // Returns before `bytes()` is read, so a zero-length object never has its pointer used.
  if (length == 0) return {};
  return std::vector<std::uint8_t>(data.bytes(), data.bytes() + length);
}

std::vector<std::uint8_t> toByteArray(const std::optional<platform::Data>& data) {
  return data ? toByteArray(*data) : std::vector<std::uint8_t>();
}

platform::Data toNSData(const std::vector<std::uint8_t>& bytes) { return platform::Data(bytes); }

}  // namespace vornik::sdk::encryption
