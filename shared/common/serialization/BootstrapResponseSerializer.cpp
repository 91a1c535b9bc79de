#include "vornik/shared/common/serialization/BootstrapResponseSerializer.h"

#include <array>
#include <utility>

#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/ObjectCodec.h"

namespace vornik::sdk::serialization {
namespace {

using data::BootstrapResponse;
using data::CaptchaSettings;
using data::DFPProtectedAuthMode;
using data::PasswordConfig;
using data::Vertical;

constexpr std::string_view kStatusCode = "status_code";
constexpr std::string_view kRequestId = "request_id";
constexpr std::string_view kDisableSDKWatermark = "disable_sdk_watermark";
constexpr std::string_view kCnameDomain = "cname_domain";
constexpr std::string_view kEmailDomains = "email_domains";
constexpr std::string_view kCaptchaSettings = "captcha_settings";
constexpr std::string_view kPkceEmailMagicLinks = "pkce_required_for_email_magic_links";
constexpr std::string_view kPkcePasswordResets = "pkce_required_for_password_resets";
constexpr std::string_view kPkceOAuth = "pkce_required_for_oauth";
constexpr std::string_view kPkceSso = "pkce_required_for_sso";
constexpr std::string_view kSlugPattern = "slug_pattern";
constexpr std::string_view kCreateOrganizationEnabled = "create_organization_enabled";
constexpr std::string_view kDfpEnabled = "dfp_protected_auth_enabled";
constexpr std::string_view kDfpMode = "dfp_protected_auth_mode";
constexpr std::string_view kPasswordConfig = "password_config";
constexpr std::string_view kRbacPolicy = "rbac_policy";
constexpr std::string_view kVertical = "vertical";

constexpr std::array<std::string_view, 17> kBootstrapKeys = {
    kStatusCode,     kRequestId,           kDisableSDKWatermark, kCnameDomain,    kEmailDomains, kCaptchaSettings,
    kPkceEmailMagicLinks, kPkcePasswordResets, kPkceOAuth,       kPkceSso,        kSlugPattern,
    kCreateOrganizationEnabled, kDfpEnabled, kDfpMode,             kPasswordConfig, kRbacPolicy,   kVertical};

constexpr std::string_view kEnabled = "enabled";
constexpr std::string_view kSiteKey = "siteKey";
constexpr std::array<std::string_view, 2> kCaptchaKeys = {kEnabled, kSiteKey};

constexpr std::string_view kLudsComplexity = "luds_complexity";
constexpr std::string_view kLudsMinimumCount = "luds_minimum_count";
constexpr std::array<std::string_view, 2> kPasswordKeys = {kLudsComplexity, kLudsMinimumCount};

const ListSerializer<std::string>& stringList() {
  static const auto* const serializer = new ListSerializer<std::string>(StringSerializer::instance());
  return *serializer;
}

}  // namespace

const BootstrapResponseSerializer& BootstrapResponseSerializer::instance() {
  static const auto* const serializer = new BootstrapResponseSerializer();
  return *serializer;
}

JsonElement BootstrapResponseSerializer::encode(const BootstrapResponse& value, const Json& json) const {
  const auto& booleans = BooleanSerializer::instance();
  const auto& strings = StringSerializer::instance();
  ObjectWriter out(json);
  out.required(kStatusCode, Int32Serializer::instance(), value.statusCode());
  out.required(kRequestId, strings, value.requestId());
  out.optional(kDisableSDKWatermark, booleans, value.disableSDKWatermark(), value.disableSDKWatermark());
  out.nullable(kCnameDomain, strings, value.cnameDomain(), !value.cnameDomain());
  out.optional(kEmailDomains, stringList(), value.emailDomains(),
               value.emailDomains() == BootstrapResponse::defaultEmailDomains());
  // A fresh default never has the same identity, so the settings are always written.
  out.optional(kCaptchaSettings, CaptchaSettingsSerializer::instance(), value.captchaSettings(), false);
  out.optional(kPkceEmailMagicLinks, booleans, value.pkceRequiredForEmailMagicLinks(),
               !value.pkceRequiredForEmailMagicLinks());
  out.optional(kPkcePasswordResets, booleans, value.pkceRequiredForPasswordResets(),
               !value.pkceRequiredForPasswordResets());
  out.optional(kPkceOAuth, booleans, value.pkceRequiredForOAuth(), !value.pkceRequiredForOAuth());
  out.optional(kPkceSso, booleans, value.pkceRequiredForSso(), !value.pkceRequiredForSso());
  out.nullable(kSlugPattern, strings, value.slugPattern(), !value.slugPattern());
  out.optional(kCreateOrganizationEnabled, booleans, value.createOrganizationEnabled(),
               !value.createOrganizationEnabled());
  out.optional(kDfpEnabled, booleans, value.dfpProtectedAuthEnabled(), !value.dfpProtectedAuthEnabled());
  out.nullable(kDfpMode, EnumSerializer<DFPProtectedAuthMode>::instance(), value.dfpProtectedAuthMode(),
               value.dfpProtectedAuthMode() == DFPProtectedAuthMode::OBSERVATION);
  out.nullable(kPasswordConfig, PasswordConfigSerializer::instance(), value.passwordConfig(), !value.passwordConfig());
  out.nullable(kRbacPolicy, data::RBACPolicy::serializer(), value.rbacPolicy(), !value.rbacPolicy());
  out.optional(kVertical, EnumSerializer<Vertical>::instance(), value.vertical(), value.vertical() == Vertical::CONSUMER);
  return std::move(out).finish();
}

BootstrapResponse BootstrapResponseSerializer::decode(const JsonElement& element, const Json& json) const {
  const auto& booleans = BooleanSerializer::instance();
  const auto& strings = StringSerializer::instance();
  ObjectReader in(element, json, serialName(), kBootstrapKeys);
  auto statusCode = in.required(kStatusCode, Int32Serializer::instance());
  auto requestId = in.required(kRequestId, strings);
  const bool disableSDKWatermark = in.optional(kDisableSDKWatermark, booleans, true);
  auto cnameDomain = in.nullable<std::string>(kCnameDomain, strings, std::nullopt);
  auto emailDomains = in.optional(kEmailDomains, stringList(), BootstrapResponse::defaultEmailDomains());
  auto captchaSettings =
      in.optional(kCaptchaSettings, CaptchaSettingsSerializer::instance(), std::make_shared<const CaptchaSettings>());
  const bool pkceEmailMagicLinks = in.optional(kPkceEmailMagicLinks, booleans, false);
  const bool pkcePasswordResets = in.optional(kPkcePasswordResets, booleans, false);
  const bool pkceOAuth = in.optional(kPkceOAuth, booleans, false);
  const bool pkceSso = in.optional(kPkceSso, booleans, false);
  auto slugPattern = in.nullable<std::string>(kSlugPattern, strings, std::nullopt);
  const bool createOrganizationEnabled = in.optional(kCreateOrganizationEnabled, booleans, false);
  const bool dfpEnabled = in.optional(kDfpEnabled, booleans, false);
  const auto dfpMode = in.nullable<DFPProtectedAuthMode>(kDfpMode, EnumSerializer<DFPProtectedAuthMode>::instance(),
                                                         DFPProtectedAuthMode::OBSERVATION);
  auto passwordConfig = in.nullable(kPasswordConfig, PasswordConfigSerializer::instance(),
                                    std::shared_ptr<const PasswordConfig>());
  auto rbacPolicy = in.nullable(kRbacPolicy, data::RBACPolicy::serializer(), std::shared_ptr<const data::RBACPolicy>());
  const Vertical vertical = in.optional(kVertical, EnumSerializer<Vertical>::instance(), Vertical::CONSUMER);
  in.finish();
  return BootstrapResponse(*statusCode, std::move(*requestId), disableSDKWatermark, std::move(cnameDomain),
                           std::move(emailDomains), std::move(captchaSettings), pkceEmailMagicLinks,
                           pkcePasswordResets, pkceOAuth, pkceSso, std::move(slugPattern), createOrganizationEnabled,
                           dfpEnabled, dfpMode, std::move(passwordConfig), std::move(rbacPolicy), vertical);
}

const CaptchaSettingsSerializer& CaptchaSettingsSerializer::instance() {
  static const auto* const serializer = new CaptchaSettingsSerializer();
  return *serializer;
}

JsonElement CaptchaSettingsSerializer::encode(const std::shared_ptr<const CaptchaSettings>& value,
                                              const Json& json) const {
  if (!value) return nullptr;
  ObjectWriter out(json);
  out.optional(kEnabled, BooleanSerializer::instance(), value->enabled(), !value->enabled());
  out.optional(kSiteKey, StringSerializer::instance(), value->siteKey(), value->siteKey().empty());
  return std::move(out).finish();
}

std::shared_ptr<const CaptchaSettings> CaptchaSettingsSerializer::decode(const JsonElement& element,
                                                                         const Json& json) const {
  ObjectReader in(element, json, serialName(), kCaptchaKeys);
  const bool enabled = in.optional(kEnabled, BooleanSerializer::instance(), false);
  auto siteKey = in.optional(kSiteKey, StringSerializer::instance(), std::string());
  in.finish();
  return std::make_shared<const CaptchaSettings>(enabled, std::move(siteKey));
}

const PasswordConfigSerializer& PasswordConfigSerializer::instance() {
  static const auto* const serializer = new PasswordConfigSerializer();
  return *serializer;
}

JsonElement PasswordConfigSerializer::encode(const std::shared_ptr<const PasswordConfig>& value,
                                             const Json& json) const {
  if (!value) return nullptr;
  ObjectWriter out(json);
  out.required(kLudsComplexity, Int32Serializer::instance(), value->ludsComplexity());
  out.required(kLudsMinimumCount, Int32Serializer::instance(), value->ludsMinimumCount());
  return std::move(out).finish();
}

std::shared_ptr<const PasswordConfig> PasswordConfigSerializer::decode(const JsonElement& element,
                                                                       const Json& json) const {
  ObjectReader in(element, json, serialName(), kPasswordKeys);
  const auto complexity = in.required(kLudsComplexity, Int32Serializer::instance());
  const auto minimumCount = in.required(kLudsMinimumCount, Int32Serializer::instance());
  in.finish();
  return std::make_shared<const PasswordConfig>(*complexity, *minimumCount);
}

}  // namespace vornik::sdk::serialization
