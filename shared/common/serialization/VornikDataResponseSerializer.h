// Serializer of the {"data": ...} envelope, built from the serializer of the answer type.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "vornik/shared/common/data/VornikDataResponse.h"
#include "vornik/shared/common/serialization/ObjectCodec.h"
#include "vornik/shared/common/serialization/Serializer.h"

namespace vornik::sdk::serialization {

/// One required key, "data", read and written with `T`'s serializer; other keys are handled as
/// the settings say. Holds a reference to the element serializer, which must outlive it (the
/// process-wide serializers always do); cheap to make per call.
///
///   auto settings = Json::httpClient().decodeFromString(
///       dataResponseSerializer(data::BootstrapResponse::serializer()), body).data();
template <class T>
class VornikDataResponseSerializer final : public Serializer<data::VornikDataResponse<T>> {
 public:
  explicit VornikDataResponseSerializer(const Serializer<T>& data) : data_(data) {}

  std::string_view serialName() const override { return "com.vornik.sdk.data.VornikDataResponse"; }

  JsonElement encode(const data::VornikDataResponse<T>& value, const Json& json) const override {
    ObjectWriter out(json);
    out.required(kData, data_, value.data());
    return std::move(out).finish();
  }

  /// Raises MissingFieldException for an object without "data", and `T`'s errors for its value.
  data::VornikDataResponse<T> decode(const JsonElement& element, const Json& json) const override {
    ObjectReader in(element, json, serialName(), kKeys);
    auto value = in.required(kData, data_);
    in.finish();
    return data::VornikDataResponse<T>(std::move(*value));
  }

 private:
  static constexpr std::string_view kData = "data";
  static constexpr std::array<std::string_view, 1> kKeys = {kData};

  const Serializer<T>& data_;
};

/// The envelope serializer for `data`'s type.
template <class T>
VornikDataResponseSerializer<T> dataResponseSerializer(const Serializer<T>& data) {
  return VornikDataResponseSerializer<T>(data);
}

}  // namespace vornik::sdk::serialization
