// Property-list values and the reader of property-list files (XML or binary).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/Data.h"

namespace vornik::platform {

/// A property-list value of a kind the platform models: text (UTF-8), data, a 64-bit signed
/// integer, a real number or a boolean.
using PropertyListValue = std::variant<std::string, Data, std::int64_t, double, bool>;

/// A property-list dictionary of such values, ordered by key.
using PropertyListDictionary = std::map<std::string, PropertyListValue>;

/// Decoding of property-list files.
class VORNIK_PLATFORM_EXPORT PropertyListSerialization {
 public:
  /// Reads the bytes of a property-list file, XML or binary, whose root is a dictionary. Numbers
  /// are read with the C locale whatever the process locale is. Entries of other kinds (arrays,
  /// dictionaries, dates, integers beyond the 64-bit signed range) are left out of the answer.
  /// Answers nothing for anything else: empty or truncated bytes, malformed XML, a root that is not
  /// a dictionary, or XML whose key tags did not all become entries (the reader drops a dangling
  /// or repeated key without reporting it). Never throws for bad bytes; safe on any thread.
  static std::optional<PropertyListDictionary> dictionaryWithData(std::string_view bytes);
};

}  // namespace vornik::platform
