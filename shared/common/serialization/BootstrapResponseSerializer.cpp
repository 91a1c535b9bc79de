// Field tables of the bootstrap settings and their nested records.
#include <memory>

#include "vornik/shared/common/data/BootstrapResponse.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::sdk::data {

// Builds the field table on the first call into a function-local static and returns that same
// object on every later call, so all callers share one serializer.
const serialization::Serializer<BootstrapResponse>& BootstrapResponse::serializer() {
  using namespace serialization;
  // Shared by every boolean entry in the table below. The instance is process-wide, so any list or
  // entry that keeps a reference to it can rely on it outliving the table.
  const auto& booleans = BooleanSerializer::instance();
  // Shared by the text, nullable text and list-of-text entries. Because it is process-wide, the
  // list built by listOf(strings), which holds a reference to it, can keep that reference for the
  // table's whole life.
  const auto& strings = StringSerializer::instance();
  using R = BootstrapResponse;
  // Only status_code and request_id are required; each optional entry's last argument is the value
  // used when its key is absent. The nullable entries accept a JSON null. Enum entries go through
  // EnumSerializer, so an unknown mode or vertical name fails decoding unless coercion to the
  // default applies.
  static const platform::NoDestructor serializer(recordSerializer<BootstrapResponse>(
      "com.vornik.sdk.data.BootstrapResponse",
      required("status_code", &R::statusCode, Int32Serializer::instance()),
      required("request_id", &R::requestId, strings),
      optional("disable_sdk_watermark", &R::disableSDKWatermark, booleans, true),
      nullable("cname_domain", &R::cnameDomain, strings),
      optional("email_domains", &R::emailDomains, listOf(strings), &R::defaultEmailDomains),
      // A fresh default never has the same identity, so the settings are always written.
      optional("captcha_settings", &R::captchaSettings, CaptchaSettings::serializer(),
               [] { return std::make_shared<const CaptchaSettings>(); }),
      optional("pkce_required_for_email_magic_links", &R::pkceRequiredForEmailMagicLinks, booleans, false),
      optional("pkce_required_for_password_resets", &R::pkceRequiredForPasswordResets, booleans, false),
      optional("pkce_required_for_oauth", &R::pkceRequiredForOAuth, booleans, false),
      optional("pkce_required_for_sso", &R::pkceRequiredForSso, booleans, false),
      nullable("slug_pattern", &R::slugPattern, strings),
      optional("create_organization_enabled", &R::createOrganizationEnabled, booleans, false),
      optional("dfp_protected_auth_enabled", &R::dfpProtectedAuthEnabled, booleans, false),
      nullable("dfp_protected_auth_mode", &R::dfpProtectedAuthMode, EnumSerializer<DFPProtectedAuthMode>::instance(),
               DFPProtectedAuthMode::OBSERVATION),
      nullable("password_config", &R::passwordConfig, PasswordConfig::serializer()),
      nullable("rbac_policy", &R::rbacPolicy, RBACPolicy::serializer()),
      optional("vertical", &R::vertical, EnumSerializer<Vertical>::instance(), Vertical::CONSUMER)));
  // Handed out by reference; nothing is copied per call.
  return *serializer;
}

// Serializes the settings as a shared, immutable record; decoding therefore always produces a
// newly allocated CaptchaSettings.
const serialization::Serializer<std::shared_ptr<const CaptchaSettings>>& CaptchaSettings::serializer() {
  using namespace serialization;
  // The key "siteKey" is camel-case, unlike the snake-case keys of the enclosing bootstrap table;
  // it must match the wire text exactly. A missing enabled reads as false and a missing siteKey as
  // an empty string.
  static const platform::NoDestructor serializer(recordSerializer<std::shared_ptr<const CaptchaSettings>>(
      "com.vornik.sdk.data.CaptchaSettings",
      optional("enabled", &CaptchaSettings::enabled, BooleanSerializer::instance(), false),
      optional("siteKey", &CaptchaSettings::siteKey, StringSerializer::instance(), std::string())));
  return *serializer;
}

// Both entries are required, so a body missing either luds key fails to decode.
const serialization::Serializer<std::shared_ptr<const PasswordConfig>>& PasswordConfig::serializer() {
  using namespace serialization;
  // Both values are read as 32-bit integers, so a number above 2147483647 is rejected rather than
  // truncated.
  static const platform::NoDestructor serializer(recordSerializer<std::shared_ptr<const PasswordConfig>>(
      "com.vornik.sdk.data.PasswordConfig",
      required("luds_complexity", &PasswordConfig::ludsComplexity, Int32Serializer::instance()),
      required("luds_minimum_count", &PasswordConfig::ludsMinimumCount, Int32Serializer::instance())));
  return *serializer;
}

}  // namespace vornik::sdk::data
