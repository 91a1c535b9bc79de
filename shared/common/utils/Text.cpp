/*
 * Decodes UTF-8 by hand, one to three bytes per character. Text counts as blank only when every
 * decoded code point is in the whitespace set, and stopping at the first other one answers false.
 */
#include "vornik/shared/common/utils/Text.h"

#include <cstdint>

namespace vornik::sdk::utils {
namespace {

bool isWhitespace(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool isBlank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::uint32_t c = 0;
    std::size_t length = 0;
    if (lead < 0x80) {
      c = lead;
      length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1F;
      length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0F;
      length = 3;
    } else {
      return false;  // four-byte characters are never white space; malformed input is not blank
    }
    // A sequence cut short by the end of the text answers false rather than reading past it.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      // Each following byte must have the form 10xxxxxx, and any other byte makes the text not
      // blank.
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    if (!isWhitespace(c)) return false;
    i += length;
  }
  return true;
}

}  // namespace vornik::sdk::utils
