/*
 * Turns standard Base64 text into the URL-safe alphabet in one pass, mapping or dropping each
 * character.
 */
#include "vornik/shared/common/utils/StringExt.h"

namespace vornik::sdk::utils {

std::string vornikUrlEncode(std::string_view text) {
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    if (c == '+') {
      encoded += '-';
    } else if (c == '/') {
      encoded += '_';
    } else if (c != '=') {
      encoded += c;
    }
  }
  return encoded;
}

}  // namespace vornik::sdk::utils
