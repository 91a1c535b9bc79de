// JSON settings and the entry points that turn values into JSON text and back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/serialization/Serializer.h"

namespace vornik::sdk::serialization {

/// Containers (objects and arrays) nested deeper than this are rejected while parsing, so that no
/// later step recurses without bound on hostile input.
inline constexpr std::size_t kMaxNestingDepth = 128;

/// Settings of a JSON format. A plain value; build variations with designated initialisers:
/// `Json{.ignoreUnknownKeys = true}`. Every member function is const and thread-safe.
struct VORNIK_SDK_EXPORT Json {
  /// Skip keys that a record does not declare (otherwise they fail decoding, naming the key).
  bool ignoreUnknownKeys = false;
  /// Accept primitives in a neighbouring form: a number or boolean where text is expected (read as
  /// its JSON literal), "true"/"false" where a boolean is expected, and decimal integer text where
  /// an integer is expected. The JSON syntax itself stays strict.
  bool isLenient = false;
  /// For an optional property that has a default: a null (when the property cannot be absent) or
  /// an enum name that matches no entry yields the default instead of failing.
  bool coerceInputValues = false;
  /// Write optional properties also when they hold their default.
  bool encodeDefaults = false;
  /// Write absent nullable properties as null (otherwise leave them out).
  bool explicitNulls = true;
  /// Write text over several lines with an indent of four spaces.
  bool prettyPrint = false;
  /// Key of the type tag of closed families.
  std::string classDiscriminator = "type";

  /// The serializer library's defaults: all flags off except `explicitNulls`.
  static const Json& defaults();
  /// The API client's settings: ignore unknown keys, lenient, pretty print, coerce input values;
  /// everything else as in `defaults()`.
  static const Json& httpClient();

  /// Parses JSON text. Duplicate keys keep the last value (at the place of the first). Raises
  /// JsonDecodingException for malformed text or nesting deeper than kMaxNestingDepth.
  JsonElement parseToJsonElement(std::string_view text) const;

  /// Renders an element, pretty-printed when the settings say so. Raises SerializationException
  /// when a text in it is not valid UTF-8.
  std::string print(const JsonElement& element) const;

  template <class T>
  JsonElement encodeToJsonElement(const Serializer<T>& serializer, const std::type_identity_t<T>& value) const {
    return serializer.encode(value, *this);
  }

  template <class T>
  T decodeFromJsonElement(const Serializer<T>& serializer, const JsonElement& element) const {
    return serializer.decode(element, *this);
  }

  /// Writes `value` as JSON text. Raises SerializationException (see `print`).
  template <class T>
  std::string encodeToString(const Serializer<T>& serializer, const std::type_identity_t<T>& value) const {
    return print(serializer.encode(value, *this));
  }

  /// Reads a value from JSON text. Raises MissingFieldException or JsonDecodingException (both
  /// SerializationException) for any bad input.
  template <class T>
  T decodeFromString(const Serializer<T>& serializer, std::string_view text) const {
    return serializer.decode(parseToJsonElement(text), *this);
  }
};

}  // namespace vornik::sdk::serialization
