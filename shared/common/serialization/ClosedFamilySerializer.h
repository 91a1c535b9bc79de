// Closed families (std::variant of case types) written through the base type with a type tag.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/shared/common/serialization/Serializer.h"

namespace vornik::sdk::serialization {

/// Writes a case as its own JSON object preceded by the key `Json::classDiscriminator` ("type")
/// holding the case's serial name; reads the tag wherever it stands in the object and decodes
/// the rest with that case's serializer. Every case must be written as a JSON object without
/// a key named like the discriminator (otherwise encoding raises SerializationException). The
/// case serializers must outlive this object.
template <class... Cases>
class ClosedFamilySerializer final : public Serializer<std::variant<Cases...>> {
 public:
  using Value = std::variant<Cases...>;

  ClosedFamilySerializer(std::string serialName, const Serializer<Cases>&... cases)
      : serialName_(std::move(serialName)), cases_(cases...) {}

  std::string_view serialName() const override { return serialName_; }

  JsonElement encode(const Value& value, const Json& json) const override {
    return encodeCase(value, json, std::index_sequence_for<Cases...>{});
  }

  /// Raises JsonDecodingException when the element is not an object, when the tag is missing or
  /// not a text, or when it names no case.
  Value decode(const JsonElement& element, const Json& json) const override {
    if (!element.is_object()) {
      throw JsonDecodingException("Expected a JSON object for type with serial name '" + serialName_ +
                                  "', but found " + element.type_name());
    }
    const auto tag = element.find(json.classDiscriminator);
    if (tag == element.end()) {
      throw JsonDecodingException("Class discriminator '" + json.classDiscriminator +
                                  "' was missing for type with serial name '" + serialName_ + "'");
    }
    if (!tag->is_string()) {
      throw JsonDecodingException("Class discriminator '" + json.classDiscriminator + "' must be a JSON string",
                                  "$." + json.classDiscriminator);
    }
    JsonElement body = element;
    body.erase(json.classDiscriminator);
    const auto& name = tag->template get_ref<const std::string&>();
    if (auto value = decodeCase(name, body, json, std::index_sequence_for<Cases...>{})) return std::move(*value);
    throw JsonDecodingException("Type '" + name + "' is not a member of the closed family with serial name '" +
                                    serialName_ + "'",
                                "$." + json.classDiscriminator);
  }

 private:
  template <std::size_t... I>
  JsonElement encodeCase(const Value& value, const Json& json, std::index_sequence<I...>) const {
    JsonElement result;
    ((value.index() == I ? (result = tagged(std::get<I>(cases_), std::get<I>(value), json), 0) : 0), ...);
    return result;
  }

  template <class Case>
  JsonElement tagged(const Serializer<Case>& serializer, const Case& value, const Json& json) const {
    JsonElement body = serializer.encode(value, json);
    if (!body.is_object() || body.contains(json.classDiscriminator)) {
      throw SerializationException("Case '" + std::string(serializer.serialName()) + "' of '" + serialName_ +
                                   "' must be a JSON object without the key '" + json.classDiscriminator + "'");
    }
    JsonElement result = JsonElement::object();
    result[json.classDiscriminator] = std::string(serializer.serialName());
    for (auto& [key, item] : body.items()) result[key] = std::move(item);
    return result;
  }

  template <std::size_t... I>
  std::optional<Value> decodeCase(const std::string& name, const JsonElement& body, const Json& json,
                                  std::index_sequence<I...>) const {
    std::optional<Value> result;
    ((!result && std::get<I>(cases_).serialName() == name
          ? (result.emplace(std::in_place_index<I>, std::get<I>(cases_).decode(body, json)), 0)
          : 0),
     ...);
    return result;
  }

  std::string serialName_;
  std::tuple<const Serializer<Cases>&...> cases_;
};

}  // namespace vornik::sdk::serialization
