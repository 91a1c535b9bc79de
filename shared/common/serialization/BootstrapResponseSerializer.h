// Serializers of the bootstrap settings and their nested records.
#pragma once

#include <memory>
#include <string_view>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/BootstrapResponse.h"
#include "vornik/shared/common/serialization/Serializer.h"

namespace vornik::sdk::serialization {

/// Keys in table order; "status_code" and "request_id" required, the rest optional with the
/// record's defaults. Reached through `data::BootstrapResponse::serializer()`.
class VORNIK_SDK_EXPORT BootstrapResponseSerializer final : public Serializer<data::BootstrapResponse> {
 public:
  static const BootstrapResponseSerializer& instance();
  std::string_view serialName() const override { return "com.vornik.sdk.data.BootstrapResponse"; }
  JsonElement encode(const data::BootstrapResponse& value, const Json& json) const override;
  data::BootstrapResponse decode(const JsonElement& element, const Json& json) const override;
};

/// "enabled" and "siteKey", both optional. Decoding makes a new record.
class VORNIK_SDK_EXPORT CaptchaSettingsSerializer final
    : public Serializer<std::shared_ptr<const data::CaptchaSettings>> {
 public:
  static const CaptchaSettingsSerializer& instance();
  std::string_view serialName() const override { return "com.vornik.sdk.data.CaptchaSettings"; }
  JsonElement encode(const std::shared_ptr<const data::CaptchaSettings>& value, const Json& json) const override;
  std::shared_ptr<const data::CaptchaSettings> decode(const JsonElement& element, const Json& json) const override;
};

/// "luds_complexity" and "luds_minimum_count", both required and always written.
class VORNIK_SDK_EXPORT PasswordConfigSerializer final
    : public Serializer<std::shared_ptr<const data::PasswordConfig>> {
 public:
  static const PasswordConfigSerializer& instance();
  std::string_view serialName() const override { return "com.vornik.sdk.data.PasswordConfig"; }
  JsonElement encode(const std::shared_ptr<const data::PasswordConfig>& value, const Json& json) const override;
  std::shared_ptr<const data::PasswordConfig> decode(const JsonElement& element, const Json& json) const override;
};

}  // namespace vornik::sdk::serialization
