// Reading and writing the keys of a record's JSON object under the Json settings.
//
// A record serializer declares its keys once, in table order, reads each through `ObjectReader`
// (required, optional with default, or nullable with default), calls `finish()`, and writes each
// through `ObjectWriter`, telling it whether an optional field holds its default:
//
//   constexpr std::array<std::string_view, 2> kKeys = {"name", "size"};
//   Box decode(const JsonElement& element, const Json& json) const override {
//     ObjectReader in(element, json, serialName(), kKeys);
//     auto name = in.required("name", StringSerializer::instance());
//     auto size = in.optional("size", Int32Serializer::instance(), 0);
//     in.finish();                      // raises the missing-field error naming every absent key
//     return Box(std::move(*name), size);
//   }
//   JsonElement encode(const Box& box, const Json& json) const override {
//     ObjectWriter out(json);
//     out.required("name", StringSerializer::instance(), box.name());
//     out.optional("size", Int32Serializer::instance(), box.size(), box.size() == 0);
//     return std::move(out).finish();
//   }
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/shared/common/serialization/Serializer.h"

namespace vornik::sdk::serialization {

/// Reads the keys of one JSON object. Not thread-safe; lives for one decode call. The element,
/// settings and key list must outlive it.
class VORNIK_SDK_EXPORT ObjectReader {
 public:
  /// Raises JsonDecodingException when `element` is not an object, or when it holds a key outside
  /// `keys` and the settings do not ignore unknown keys (the error names the key).
  ObjectReader(const JsonElement& element, const Json& json, std::string_view serialName,
               std::span<const std::string_view> keys);

  /// A required key: nothing when it is absent (remembered for `finish`). A null is handed to the
  /// serializer, which accepts it only for a nullable type.
  template <class T>
  std::optional<T> required(std::string_view key, const Serializer<T>& serializer) {
    const JsonElement* value = find(key);
    if (value == nullptr) {
      missing_.emplace_back(key);
      return std::nullopt;
    }
    return read(key, serializer, *value);
  }

  /// An optional key of a type that cannot be absent: the default when the key is absent, or, when
  /// the settings coerce input values, when it is null or an enum name that matches no entry.
  template <class T>
  T optional(std::string_view key, const Serializer<T>& serializer, T defaultValue) {
    const JsonElement* value = find(key);
    if (value == nullptr) return defaultValue;
    if (json_.coerceInputValues && (value->is_null() || serializer.coercesToDefault(*value, json_))) {
      return defaultValue;
    }
    return read(key, serializer, *value);
  }

  /// An optional key of a type that may be absent: null reads as absent; an absent key gives the
  /// default, and so does, when the settings coerce input values, an enum name that matches no entry.
  template <class T>
  std::optional<T> nullable(std::string_view key, const Serializer<T>& serializer, std::optional<T> defaultValue) {
    const JsonElement* value = find(key);
    if (value == nullptr) return defaultValue;
    if (value->is_null()) return std::nullopt;
    if (json_.coerceInputValues && serializer.coercesToDefault(*value, json_)) return defaultValue;
    return read(key, serializer, *value);
  }

  /// The same for records held by pointer: null reads as a null pointer.
  template <class U>
  std::shared_ptr<U> nullable(std::string_view key, const Serializer<std::shared_ptr<U>>& serializer,
                              std::shared_ptr<U> defaultValue) {
    const JsonElement* value = find(key);
    if (value == nullptr) return defaultValue;
    if (value->is_null()) return nullptr;
    if (json_.coerceInputValues && serializer.coercesToDefault(*value, json_)) return defaultValue;
    return read(key, serializer, *value);
  }

  /// Raises MissingFieldException naming every required key that was absent, in the order they
  /// were asked for, and the serial name.
  void finish() const;

  const Json& json() const { return json_; }

 private:
  const JsonElement* find(std::string_view key) const;

  template <class T>
  T read(std::string_view key, const Serializer<T>& serializer, const JsonElement& value) const {
    try {
      return serializer.decode(value, json_);
    } catch (const JsonDecodingException& error) {
      throw error.insideKey(key);
    }
  }

  const JsonElement& element_;
  const Json& json_;
  std::string serialName_;
  std::vector<std::string> missing_;
};

/// Builds one JSON object, keys in the order written. Not thread-safe; lives for one encode call.
class VORNIK_SDK_EXPORT ObjectWriter {
 public:
  explicit ObjectWriter(const Json& json) : json_(json) {}

  /// A required key: always written.
  template <class T>
  void required(std::string_view key, const Serializer<T>& serializer, const T& value) {
    object_[std::string(key)] = serializer.encode(value, json_);
  }

  /// An optional key: written when it differs from its default or the settings write defaults.
  template <class T>
  void optional(std::string_view key, const Serializer<T>& serializer, const T& value, bool isDefault) {
    if (isDefault && !json_.encodeDefaults) return;
    object_[std::string(key)] = serializer.encode(value, json_);
  }

  /// An optional key that may be absent: as `optional`; an absent value is written as null only
  /// when the settings ask for explicit nulls.
  template <class T>
  void nullable(std::string_view key, const Serializer<T>& serializer, const std::optional<T>& value, bool isDefault) {
    if (isDefault && !json_.encodeDefaults) return;
    if (!value) {
      if (json_.explicitNulls) object_[std::string(key)] = nullptr;
      return;
    }
    object_[std::string(key)] = serializer.encode(*value, json_);
  }

  /// The same for records held by pointer: a null pointer is the absent value.
  template <class U>
  void nullable(std::string_view key, const Serializer<std::shared_ptr<U>>& serializer,
                const std::shared_ptr<U>& value, bool isDefault) {
    if (isDefault && !json_.encodeDefaults) return;
    if (!value) {
      if (json_.explicitNulls) object_[std::string(key)] = nullptr;
      return;
    }
    object_[std::string(key)] = serializer.encode(value, json_);
  }

  const Json& json() const { return json_; }

  JsonElement finish() && { return std::move(object_); }

 private:
  const Json& json_;
  JsonElement object_ = JsonElement::object();
};

}  // namespace vornik::sdk::serialization
