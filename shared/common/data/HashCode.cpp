/*
 * Decodes UTF-8 into code points, turns each into UTF-16 code units and folds them with
 * combineHash to give textHash. identityHash folds a pointer's bits into 32 bits, and objectText
 * writes that value in hex after a name. nextCodePoint is the only decoder, and each ill-formed
 * case moves ahead exactly one byte, so the loop in textHash always advances.
 */
#include "vornik/shared/common/data/HashCode.h"

#include <cstddef>

namespace vornik::sdk::data {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i` and advances `i`; ill-formed input yields U+FFFD for one byte.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
  // Read as unsigned so that bytes from 0x80 up compare as 128..255, not as negative values.
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  // The bit pattern of the lead byte picks the sequence length. `minimum` is the smallest code
  // point that needs that length and is used to reject overlong forms: C0 AF decodes to 0x2F,
  // which is below 0x80.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    // Stray continuation bytes 0x80..0xBF and the leads F8..FF end up here.
    ++i;
    return kReplacement;
  }
  // For E2 82 at the end of the text, 0 + 3 > 2 gives one U+FFFD. The lone 0x82 that follows gives
  // a second one.
  if (i + length > text.size()) {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    code = (code << 6) | (next & 0x3F);
  }
  // Rejects overlong forms, values above U+10FFFF, and surrogates encoded directly, such as ED A0
  // 80.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += length;
  return code;
}

}  // namespace

std::int32_t textHash(std::string_view utf8) {
  std::int32_t hash = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t code = nextCodePoint(utf8, i);
    // U+1F600 gives offset 0xF600, so the units are 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
    // 0xDE00.
    if (code >= 0x10000) {
      const char32_t offset = code - 0x10000;
      hash = combineHash(hash, static_cast<std::int32_t>(0xD800 + (offset >> 10)));
      hash = combineHash(hash, static_cast<std::int32_t>(0xDC00 + (offset & 0x3FF)));
    } else {
      hash = combineHash(hash, static_cast<std::int32_t>(code));
    }
  }
  return hash;
}

std::int32_t identityHash(const void* object) {
  const auto address = reinterpret_cast<std::uintptr_t>(object);
  // The high half is XORed into the low half. With 32-bit pointers the shift gives 0 and the
  // address is kept as is. Null gives 0.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(address ^ (static_cast<std::uint64_t>(address) >> 32)));
}

std::string objectText(std::string_view qualifiedName, const void* object) {
  static constexpr char kDigits[] = "0123456789abcdef";
  auto hash = static_cast<std::uint32_t>(identityHash(object));
  std::string hex;
  // A do-while so that a hash of 0 still gives "0". Digits are prepended, so the most significant
  // comes first and there are no leading zeros.
  do {
    hex.insert(hex.begin(), kDigits[hash & 0xF]);
    hash >>= 4;
  } while (hash != 0);
  return std::string(qualifiedName) + "@" + hex;
}

}  // namespace vornik::sdk::data
