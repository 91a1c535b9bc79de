// Field table of the authentication API's error body.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vornik/shared/common/data/VornikError.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::sdk::data {

// The two serializers are function-local statics, so they are built on the first call only, and
// every later call returns the same instance.
const serialization::Serializer<VornikAPIError>& VornikAPIError::serializer() {
  using namespace serialization;
  // One string serializer is shared by the detail pair and the five text fields of the error.
  const auto& strings = StringSerializer::instance();
  // A detail as the pair object {"first": name, "second": value}.
  static const platform::NoDestructor pair(recordSerializer<ErrorDetail>(
      "Pair", required("first", &ErrorDetail::first, strings), required("second", &ErrorDetail::second, strings)));
  // Absent details (or a null that the settings coerce) are derived from the four text fields.
  const auto make = [](std::int32_t statusCode, std::string requestId, std::string errorMessage, std::string errorType,
                       std::string errorUrl, std::optional<std::vector<ErrorDetail>> given) {
    // The constructor is chosen by presence: the five-argument one derives the list, and the
    // six-argument one keeps a given list as it is, even when it is empty.
    if (!given) {
      return VornikAPIError(statusCode, std::move(requestId), std::move(errorMessage), std::move(errorType),
                            std::move(errorUrl));
    }
    return VornikAPIError(statusCode, std::move(requestId), std::move(errorMessage), std::move(errorType),
                          std::move(errorUrl), std::move(*given));
  };
  // The field order here is the key order on encode. The details field takes defaultErrorDetails
  // as its default, which is what decides whether the list is written.
  static const platform::NoDestructor serializer(recordSerializer<VornikAPIError>(
      "com.vornik.sdk.data.VornikAPIError", make,
      required("status_code", &VornikAPIError::statusCode, Int32Serializer::instance()),
      required("request_id", &VornikAPIError::requestId, strings),
      required("error_message", &VornikAPIError::errorMessage, strings),
      required("error_type", &VornikAPIError::errorType, strings),
      required("error_url", &VornikAPIError::errorUrl, strings),
      optional("additionalErrorDetails", &VornikAPIError::additionalErrorDetails, listOf(*pair),
               &VornikAPIError::defaultErrorDetails)));
  return *serializer;
}

}  // namespace vornik::sdk::data
