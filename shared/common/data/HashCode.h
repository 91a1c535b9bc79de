// Hash values of record fields, combined the way value records combine them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vornik/shared/Export.h"

namespace vornik::sdk::data {

/// The 31-based polynomial hash of a text's UTF-16 code units in 32-bit signed arithmetic with
/// wrap-around (start at 0; for each unit, multiply by 31 and add the unit). The text is UTF-8;
/// a byte that does not start a well-formed sequence counts as U+FFFD. Never fails.
VORNIK_SDK_EXPORT std::int32_t textHash(std::string_view utf8);

/// Hash of a boolean: 1231 for true, 1237 for false.
constexpr std::int32_t booleanHash(bool value) { return value ? 1231 : 1237; }

/// Identity hash of an object: derived from its address; 0 for null.
VORNIK_SDK_EXPORT std::int32_t identityHash(const void* object);

/// The default text of a plain record: its qualified name, "@" and its identity hash in lower-case
/// hexadecimal ("com.vornik.sdk.data.CaptchaSettings@1b6d3586").
VORNIK_SDK_EXPORT std::string objectText(std::string_view qualifiedName, const void* object);

/// One step of a record hash: `running * 31 + next`, wrapping around in 32 bits.
constexpr std::int32_t combineHash(std::int32_t running, std::int32_t next) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(running) * 31u + static_cast<std::uint32_t>(next));
}

/// Hash of a list: start at 1 and combine the hash of every element in order.
template <class Range, class ElementHash>
std::int32_t listHash(const Range& elements, ElementHash&& elementHash) {
  std::int32_t hash = 1;
  for (const auto& element : elements) hash = combineHash(hash, elementHash(element));
  return hash;
}

}  // namespace vornik::sdk::data
