// Adds or replaces top-level members of a JSON object given as text, and writes it back compactly,
// keeping every number's original spelling and the order of the members.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vornik/shared/Export.h"

namespace vornik::sdk::dfp::detail {

/// A member to set: a key and a text value, or nothing for the JSON value null.
using JsonProperty = std::pair<std::string, std::optional<std::string>>;

/// `text` is not strict JSON (RFC 8259), or nests deeper than the limit.
class VORNIK_SDK_EXPORT JsonSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// `text` is JSON, but not an object.
class VORNIK_SDK_EXPORT JsonNotAnObject : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Deepest nesting of arrays and objects accepted.
inline constexpr int kMaxJsonDepth = 512;

/// Parses `text` as a JSON object, sets each property in order (an existing key keeps its
/// position, a new one is appended), and returns the object without blanks or line breaks.
/// Duplicate keys keep their first position and their last value. Throws JsonSyntaxError or
/// JsonNotAnObject.
VORNIK_SDK_EXPORT std::string addJsonProperties(std::string_view text, const std::vector<JsonProperty>& properties);

/// `text` written as a quoted JSON string.
VORNIK_SDK_EXPORT std::string quoteJsonString(std::string_view text);

}  // namespace vornik::sdk::dfp::detail
