// Serializer of the authentication API's error body.
#pragma once

#include <string_view>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/VornikError.h"
#include "vornik/shared/common/serialization/Serializer.h"

namespace vornik::sdk::serialization {

/// "status_code", "request_id", "error_message", "error_type", "error_url" (required, always
/// written, in this order) and "additionalErrorDetails" (optional: a list of {"first", "second"}
/// objects). Decoding keeps a present details list unchanged and derives an absent one from the
/// four text fields; encoding writes the list only when it differs from the derived one or when
/// defaults are written. Decoding failures are SerializationException, not the decoded error.
class VORNIK_SDK_EXPORT VornikAPIErrorSerializer final : public Serializer<data::VornikAPIError> {
 public:
  static const VornikAPIErrorSerializer& instance();
  std::string_view serialName() const override { return "com.vornik.sdk.data.VornikAPIError"; }
  JsonElement encode(const data::VornikAPIError& value, const Json& json) const override;
  data::VornikAPIError decode(const JsonElement& element, const Json& json) const override;
};

}  // namespace vornik::sdk::serialization
