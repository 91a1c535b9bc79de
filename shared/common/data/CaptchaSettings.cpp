/*
 * Defines the CAPTCHA settings record. The constructor stores the flag and the site key. Hashing
 * and text go by which object this is, and JSON handling is handed to one shared serializer
 * instance.
 */
#include "vornik/shared/common/data/CaptchaSettings.h"

#include <utility>

#include "vornik/shared/common/data/HashCode.h"
#include "vornik/shared/common/serialization/BootstrapResponseSerializer.h"

namespace vornik::sdk::data {

CaptchaSettings::CaptchaSettings(bool enabled, std::string siteKey) : enabled_(enabled), siteKey_(std::move(siteKey)) {}

// The hash comes from the object's identity, not its fields, to match comparison by shared
// pointer.
std::int32_t CaptchaSettings::hash() const { return identityHash(this); }

std::string CaptchaSettings::toString() const { return objectText("com.vornik.sdk.data.CaptchaSettings", this); }

const serialization::Serializer<std::shared_ptr<const CaptchaSettings>>& CaptchaSettings::serializer() {
  return serialization::CaptchaSettingsSerializer::instance();
}

}  // namespace vornik::sdk::data
