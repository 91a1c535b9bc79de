// Serializers of primitives, byte arrays, lists, optional values and enums.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornik/shared/Export.h"
#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/shared/common/data/Enum.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/shared/common/serialization/Serializer.h"

namespace vornik::sdk::serialization {

/// Reading primitives under the settings; each raises JsonDecodingException on a mismatch.
namespace primitive {
/// A JSON string; under `isLenient` also the literal text of a number or boolean.
VORNIK_SDK_EXPORT std::string readText(const JsonElement& element, const Json& json);
/// True when `readText` would succeed.
VORNIK_SDK_EXPORT bool isText(const JsonElement& element, const Json& json);
/// An integral JSON number within [minimum, maximum]; under `isLenient` also decimal integer text.
/// `typeName` names the target type in the error ("Int").
VORNIK_SDK_EXPORT std::int64_t readInteger(const JsonElement& element, const Json& json, std::int64_t minimum,
                                           std::int64_t maximum, std::string_view typeName);
/// A JSON boolean; under `isLenient` also the text "true" or "false".
VORNIK_SDK_EXPORT bool readBoolean(const JsonElement& element, const Json& json);
/// A JSON string holding `value`.
VORNIK_SDK_EXPORT JsonElement text(std::string_view value);
}  // namespace primitive

/// 32-bit signed integers.
class VORNIK_SDK_EXPORT Int32Serializer final : public Serializer<std::int32_t> {
 public:
  static const Int32Serializer& instance();
  std::string_view serialName() const override { return "Int"; }
  JsonElement encode(const std::int32_t& value, const Json& json) const override;
  std::int32_t decode(const JsonElement& element, const Json& json) const override;
};

/// 64-bit signed integers.
class VORNIK_SDK_EXPORT Int64Serializer final : public Serializer<std::int64_t> {
 public:
  static const Int64Serializer& instance();
  std::string_view serialName() const override { return "Long"; }
  JsonElement encode(const std::int64_t& value, const Json& json) const override;
  std::int64_t decode(const JsonElement& element, const Json& json) const override;
};

class VORNIK_SDK_EXPORT BooleanSerializer final : public Serializer<bool> {
 public:
  static const BooleanSerializer& instance();
  std::string_view serialName() const override { return "Boolean"; }
  JsonElement encode(const bool& value, const Json& json) const override;
  bool decode(const JsonElement& element, const Json& json) const override;
};

/// Texts (UTF-8).
class VORNIK_SDK_EXPORT StringSerializer final : public Serializer<std::string> {
 public:
  static const StringSerializer& instance();
  std::string_view serialName() const override { return "String"; }
  JsonElement encode(const std::string& value, const Json& json) const override;
  std::string decode(const JsonElement& element, const Json& json) const override;
};

/// Byte arrays as JSON arrays of numbers, each byte read as a signed 8-bit integer (0xFF is -1).
/// Decoding fails for a number outside -128..127.
class VORNIK_SDK_EXPORT ByteArraySerializer final : public Serializer<std::vector<std::uint8_t>> {
 public:
  static const ByteArraySerializer& instance();
  std::string_view serialName() const override { return "ByteArray"; }
  JsonElement encode(const std::vector<std::uint8_t>& value, const Json& json) const override;
  std::vector<std::uint8_t> decode(const JsonElement& element, const Json& json) const override;
};

namespace detail {
/// The non-template part of `ListSerializer`: walks the array, calling `item` for each element.
/// `encodeList` raises what `item` raises; `decodeList` raises JsonDecodingException for a
/// non-array, and `item`'s decoding failure with the index in its path.
VORNIK_SDK_EXPORT JsonElement encodeList(std::size_t size, const void* context, const Json& json,
                                         JsonElement (*item)(const void* context, std::size_t index, const Json& json));
VORNIK_SDK_EXPORT void decodeList(const JsonElement& element, void* context, const Json& json,
                                  void (*reserve)(void* context, std::size_t size),
                                  void (*item)(void* context, const JsonElement& element, const Json& json));
}  // namespace detail

/// Lists as JSON arrays, element by element. Holds a reference to the element serializer, which
/// must outlive it (the process-wide serializers always do).
template <class T>
class ListSerializer final : public Serializer<std::vector<T>> {
 public:
  explicit ListSerializer(const Serializer<T>& element) : element_(element) {}
  std::string_view serialName() const override { return "List"; }

  JsonElement encode(const std::vector<T>& value, const Json& json) const override {
    const Writing writing{element_, value};
    return detail::encodeList(value.size(), &writing, json, [](const void* context, std::size_t i, const Json& j) {
      const auto& w = *static_cast<const Writing*>(context);
      return w.element.encode(w.items[i], j);
    });
  }

  std::vector<T> decode(const JsonElement& element, const Json& json) const override {
    Reading reading{element_, {}};
    detail::decodeList(
        element, &reading, json,
        [](void* context, std::size_t size) { static_cast<Reading*>(context)->items.reserve(size); },
        [](void* context, const JsonElement& item, const Json& j) {
          auto& r = *static_cast<Reading*>(context);
          r.items.push_back(r.element.decode(item, j));
        });
    return std::move(reading.items);
  }

 private:
  struct Writing {
    const Serializer<T>& element;
    const std::vector<T>& items;
  };
  struct Reading {
    const Serializer<T>& element;
    std::vector<T> items;
  };

  const Serializer<T>& element_;
};

/// The list serializer of `element`'s type, for a field table: `listOf(StringSerializer::instance())`.
template <class T>
ListSerializer<T> listOf(const Serializer<T>& element) {
  return ListSerializer<T>(element);
}

/// A value that may be absent, written as null when absent.
template <class T>
class NullableSerializer final : public Serializer<std::optional<T>> {
 public:
  explicit NullableSerializer(const Serializer<T>& value) : value_(value) {}
  std::string_view serialName() const override { return value_.serialName(); }

  JsonElement encode(const std::optional<T>& value, const Json& json) const override {
    return value ? value_.encode(*value, json) : JsonElement(nullptr);
  }

  std::optional<T> decode(const JsonElement& element, const Json& json) const override {
    if (element.is_null()) return std::nullopt;
    return value_.decode(element, json);
  }

  bool coercesToDefault(const JsonElement& element, const Json& json) const override {
    return value_.coercesToDefault(element, json);
  }

 private:
  const Serializer<T>& value_;
};

/// An enumeration written as its entry's name; reading matches names exactly (case-sensitive).
template <data::VornikEnum E>
class EnumSerializer final : public Serializer<E> {
 public:
  static const EnumSerializer& instance() {
    static const platform::NoDestructor<EnumSerializer> serializer;
    return *serializer;
  }

  std::string_view serialName() const override { return data::EnumTraits<E>::serialName; }

  JsonElement encode(const E& value, const Json& /*json*/) const override {
    return primitive::text(data::name(value));
  }

  E decode(const JsonElement& element, const Json& json) const override {
    const std::string text = primitive::readText(element, json);
    if (const auto entry = find(text)) return *entry;
    throw JsonDecodingException("'" + text + "' is not among valid '" + std::string(serialName()) +
                                "' enum values");
  }

  /// A text that names no entry.
  bool coercesToDefault(const JsonElement& element, const Json& json) const override {
    return primitive::isText(element, json) && !find(primitive::readText(element, json));
  }

 private:
  static std::optional<E> find(std::string_view text) {
    for (const E entry : data::entries<E>()) {
      if (data::name(entry) == text) return entry;
    }
    return std::nullopt;
  }
};

}  // namespace vornik::sdk::serialization
