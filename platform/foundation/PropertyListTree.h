// Internal to VornikPlatform: property-list trees of every kind a file may hold, their binary
// reader and writer, and their conversion to the platform's values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vornik/platform/foundation/PropertyListSerialization.h"

namespace vornik::platform::detail {

/// A date: seconds since 2001-01-01 00:00:00 UTC.
struct PlistDate {
  double seconds = 0;
  friend bool operator==(const PlistDate&, const PlistDate&) = default;
};
/// A keyed-archiver reference.
struct PlistUid {
  std::uint64_t value = 0;
  friend bool operator==(const PlistUid&, const PlistUid&) = default;
};
/// An integer above the 64-bit signed range.
struct PlistUnsigned {
  std::uint64_t value = 0;
  friend bool operator==(const PlistUnsigned&, const PlistUnsigned&) = default;
};

struct PlistNode;
using PlistArray = std::vector<PlistNode>;
using PlistDictionary = std::map<std::string, PlistNode>;

/// One value of a property list. Texts and keys are UTF-8 and may hold NUL.
struct PlistNode {
  std::variant<std::string, Data, std::int64_t, double, bool, PlistDate, PlistUid, PlistUnsigned, PlistArray,
               PlistDictionary>
      value;
  friend bool operator==(const PlistNode&, const PlistNode&) = default;
};

/// Parses a property-list file (binary, or XML as older writers left them) whose root is a
/// dictionary, with the C numeric locale. Nothing for bytes that
/// PropertyListSerialization::dictionaryWithData rejects. Never throws for bad bytes.
std::optional<PlistDictionary> parsePlistDictionary(std::string_view bytes);

/// The binary property list ("bplist00") of a dictionary.
std::string serializeBinaryPlist(const PlistDictionary& dictionary);

/// The value of an entry, or nothing for kinds that the platform does not model.
std::optional<PropertyListValue> plistValue(const PlistNode& node);

/// A node holding `value`. Throws InvalidArgumentException for text that is not valid UTF-8.
PlistNode newPlistNode(const PropertyListValue& value);

/// Whether `text` is valid UTF-8 (NUL included; no surrogates, no overlong forms).
bool isValidUtf8(std::string_view text);

}  // namespace vornik::platform::detail
