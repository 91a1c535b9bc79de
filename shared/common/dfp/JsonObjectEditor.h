// Adds or replaces top-level members of a JSON object given as text, and writes it back compactly,
// keeping every number's original spelling and the order of the members.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vornik/platform/foundation/Throwable.h"

namespace vornik::sdk::dfp::detail {

/// A member to set: a key and a text value, or nothing for the JSON value null.
using JsonProperty = std::pair<std::string, std::optional<std::string>>;

/// `text` is not strict JSON (RFC 8259), or nests deeper than the limit. Raised and caught inside
/// the library only, so not exported.
class JsonSyntaxError : public platform::Throwable {
 public:
  explicit JsonSyntaxError(std::string message) : Throwable(std::move(message)) {}
  std::string qualifiedName() const override;
};

/// `text` is JSON, but not an object.
class JsonNotAnObject : public platform::Throwable {
 public:
  explicit JsonNotAnObject(std::string message) : Throwable(std::move(message)) {}
  std::string qualifiedName() const override;
};

/// Deepest nesting of arrays and objects accepted.
inline constexpr int kMaxJsonDepth = 512;

/// A JSON object read from text, whose top-level members are set one by one before it is written
/// back compactly: several properties for one parse and one write.
class JsonObjectEdit {
 public:
  /// Parses `text` as a JSON object. Throws JsonSyntaxError or JsonNotAnObject.
  explicit JsonObjectEdit(std::string_view text);
  /// An existing key keeps its position and takes the value; a new key is appended.
  void set(const JsonProperty& property);
  /// The object without blanks or line breaks.
  std::string write() const;

 private:
  struct Member {
    std::string key;        // decoded, for comparison
    std::string quotedKey;  // as written out
    std::string value;      // compact JSON text
  };
  std::vector<Member> members_;
};

/// Parses `text` as a JSON object, sets each property in order (an existing key keeps its
/// position, a new one is appended), and returns the object without blanks or line breaks.
/// Duplicate keys keep their first position and their last value. Throws JsonSyntaxError or
/// JsonNotAnObject.
std::string addJsonProperties(std::string_view text, const std::vector<JsonProperty>& properties);

/// `text` written as a quoted JSON string.
std::string quoteJsonString(std::string_view text);

}  // namespace vornik::sdk::dfp::detail
