// Serializer of the {"data": ...} envelope, built from the serializer of the answer type.
#pragma once

#include "vornik/shared/common/data/VornikDataResponse.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"
#include "vornik/shared/common/serialization/Serializer.h"

namespace vornik::sdk::serialization {

/// The envelope serializer for `data`'s type: one required key, "data", read and written with
/// `data`; other keys are handled as the settings say. Decoding raises MissingFieldException for an
/// object without "data", and `data`'s errors for its value. Holds a reference to `data`, which
/// must outlive it (the process-wide serializers always do); cheap to make per call.
///
///   auto settings = Json::httpClient().decodeFromString(
///       dataResponseSerializer(data::BootstrapResponse::serializer()), body).data();
template <class T>
auto dataResponseSerializer(const Serializer<T>& data) {
  return recordSerializer<data::VornikDataResponse<T>>(
      "com.vornik.sdk.data.VornikDataResponse",
      required("data", [](const data::VornikDataResponse<T>& envelope) -> const T& { return envelope.data(); }, data));
}

}  // namespace vornik::sdk::serialization
