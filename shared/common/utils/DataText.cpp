#include "vornik/shared/common/utils/DataText.h"

#include <cstdint>

namespace vornik::sdk::utils {
namespace {

// Well-formed UTF-8 as Unicode's table 3-7 defines it.
bool isWellFormedUtf8(const std::uint8_t* bytes, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (size - i < length) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
    }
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
