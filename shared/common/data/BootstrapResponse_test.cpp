/*
 * Tests the bootstrap settings record from end to end through the JSON layer. Most cases decode a
 * body built from a two-key minimal object plus one extra member, then look for one item in the
 * record's text form. The tests cover defaults for absent keys, the lenient coercion of the API
 * client's Json compared with strict defaults, decode failures and their exact missing-field
 * messages, encoding that leaves out default values, identity-based equality with a pinned hash,
 * and the data envelope. Two smaller tests check DFPConfiguration's value semantics and the enum
 * helpers.
 */
#include "vornik/shared/common/data/BootstrapResponse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vornik/shared/common/data/DFPConfiguration.h"
#include "vornik/shared/common/data/VornikDataResponse.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/shared/common/serialization/VornikDataResponseSerializer.h"
#include "vornik/DeploymentSettings.h"

namespace vornik::sdk::data {
namespace {

using serialization::Json;
using serialization::JsonDecodingException;
using serialization::MissingFieldException;

// Holds only the two keys that decoding requires, so every other field takes its default.
const std::string kMinimal = R"({"status_code":200,"request_id":"r"})";

// Uses the API client's lenient settings unless a case passes others.
BootstrapResponse decode(const std::string& text, const Json& json = Json::httpClient()) {
  return json.decodeFromString(BootstrapResponse::serializer(), text);
}

// The minimal body with one more key.
std::string withKey(const std::string& member) { return R"({"status_code":200,"request_id":"r",)" + member + "}"; }

// True when the text form holds the item "name=value" as a whole item.
bool hasItem(const BootstrapResponse& record, const std::string& item) {
  // Matching the item together with its separator on both sides keeps an item such as vertical=B2B
  // from matching inside a longer value. The three patterns cover the first, a middle and the last
  // position in the text form.
  const std::string text = record.toString();
  return text.find("(" + item + ", ") != std::string::npos || text.find(", " + item + ", ") != std::string::npos ||
         text.find(", " + item + ")") != std::string::npos;
}

TEST(BootstrapResponseTest, MinimalBodyTakesEveryDefault) {
  // Runs under both the lenient and the strict settings, because absent keys must take the same
  // defaults in either.
  for (const Json* json : {&Json::httpClient(), &Json::defaults()}) {
    const BootstrapResponse record = decode(kMinimal, *json);
    EXPECT_EQ(record.statusCode(), 200);
    EXPECT_EQ(record.requestId(), "r");
    EXPECT_TRUE(record.disableSDKWatermark());
    EXPECT_EQ(record.cnameDomain(), std::nullopt);
    EXPECT_EQ(record.emailDomains(), std::vector<std::string>{deployment::kEmailDomain});
    // An absent captcha_settings still yields a non-null default record, while an absent
    // password_config or rbac_policy stays null.
    ASSERT_NE(record.captchaSettings(), nullptr);
    EXPECT_FALSE(record.captchaSettings()->enabled());
    EXPECT_EQ(record.captchaSettings()->siteKey(), "");
    EXPECT_FALSE(record.pkceRequiredForEmailMagicLinks());
    EXPECT_FALSE(record.pkceRequiredForPasswordResets());
    EXPECT_FALSE(record.pkceRequiredForOAuth());
    EXPECT_FALSE(record.pkceRequiredForSso());
    EXPECT_EQ(record.slugPattern(), std::nullopt);
    EXPECT_FALSE(record.createOrganizationEnabled());
    EXPECT_FALSE(record.dfpProtectedAuthEnabled());
    // An absent key yields OBSERVATION, whereas an explicit null yields an absent mode, as the
    // next test shows.
    EXPECT_EQ(record.dfpProtectedAuthMode(), DFPProtectedAuthMode::OBSERVATION);
    EXPECT_EQ(record.passwordConfig(), nullptr);
    EXPECT_EQ(record.rbacPolicy(), nullptr);
    EXPECT_EQ(record.vertical(), Vertical::CONSUMER);
    // Reading through the base class checks that the overrides answer the same values as the
    // direct accessors.
    const BasicResponse& basic = record;
    EXPECT_EQ(basic.requestId(), "r");
    EXPECT_EQ(basic.statusCode(), 200);
  }
}

// Under the lenient settings, a lower-case or unknown enum name falls back to the default instead
// of failing. A null for a non-nullable field such as vertical, the watermark or email_domains
// also takes the default, but a null stays null for the optional fields, including the mode.
// Quoted scalars are coerced, so "false" reads as false and "201" as 201.
TEST(BootstrapResponseTest, KeysDecodeWithTheApiClientsCoercion) {
  // The expected default list is built from the deployment constant, so the test follows whatever
  // domain the deployment sets.
  const std::string defaultDomains = std::string("emailDomains=[") + deployment::kEmailDomain + "]";
  const struct {
    const char* name;
    std::string member;
    std::string item;  // expected "field=value" of the text form
  } cases[] = {
      {"mode null is absent", R"("dfp_protected_auth_mode":null)", "dfpProtectedAuthMode=null"},
      {"mode by name", R"("dfp_protected_auth_mode":"DECISIONING")", "dfpProtectedAuthMode=DECISIONING"},
      {"mode in lower case", R"("dfp_protected_auth_mode":"decisioning")", "dfpProtectedAuthMode=OBSERVATION"},
      {"mode unknown", R"("dfp_protected_auth_mode":"BLOCKING")", "dfpProtectedAuthMode=OBSERVATION"},
      {"vertical null", R"("vertical":null)", "vertical=CONSUMER"},
      {"vertical unknown", R"("vertical":"ENTERPRISE")", "vertical=CONSUMER"},
      {"vertical by name", R"("vertical":"B2B")", "vertical=B2B"},
      {"email domains empty", R"("email_domains":[])", "emailDomains=[]"},
      {"email domains null", R"("email_domains":null)", defaultDomains},
      {"email domains given", R"("email_domains":["a.example","b.example"])", "emailDomains=[a.example, b.example]"},
      {"watermark null", R"("disable_sdk_watermark":null)", "disableSDKWatermark=true"},
      {"watermark false", R"("disable_sdk_watermark":false)", "disableSDKWatermark=false"},
      {"watermark as text", R"("disable_sdk_watermark":"false")", "disableSDKWatermark=false"},
      {"cname null", R"("cname_domain":null)", "cnameDomain=null"},
      {"cname given", R"("cname_domain":"auth.example")", "cnameDomain=auth.example"},
      {"slug given", R"("slug_pattern":"{{slug}}")", "slugPattern={{slug}}"},
      {"pkce magic links", R"("pkce_required_for_email_magic_links":true)", "pkceRequiredForEmailMagicLinks=true"},
      {"pkce resets", R"("pkce_required_for_password_resets":true)", "pkceRequiredForPasswordResets=true"},
      {"pkce oauth", R"("pkce_required_for_oauth":true)", "pkceRequiredForOAuth=true"},
      {"pkce sso", R"("pkce_required_for_sso":true)", "pkceRequiredForSso=true"},
      {"pkce sso null", R"("pkce_required_for_sso":null)", "pkceRequiredForSso=false"},
      {"create organization", R"("create_organization_enabled":true)", "createOrganizationEnabled=true"},
      {"dfp enabled", R"("dfp_protected_auth_enabled":true)", "dfpProtectedAuthEnabled=true"},
      {"password config null", R"("password_config":null)", "passwordConfig=null"},
      {"policy null", R"("rbac_policy":null)", "rbacPolicy=null"},
      {"extra keys skipped", R"("new_setting":{"deep":[1,2]},"vertical":"B2B")", "vertical=B2B"},
      {"duplicate key keeps the last", R"("vertical":"B2B","vertical":"CONSUMER")", "vertical=CONSUMER"},
      {"status as text", R"("status_code":"201")", "statusCode=201"},
  };
  // Each case builds its own body and must produce its expected item. On failure the full text
  // form is printed, so a mismatch shows every field.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BootstrapResponse record = decode(withKey(c.member));
    EXPECT_TRUE(hasItem(record, c.item)) << record.toString();
  }
}

// An empty captcha object decodes to all defaults. A partial one keeps the missing siteKey as an
// empty string.
TEST(BootstrapResponseTest, NestedRecordsDecode) {
  const BootstrapResponse empty = decode(withKey(R"("captcha_settings":{})"));
  EXPECT_FALSE(empty.captchaSettings()->enabled());
  EXPECT_EQ(empty.captchaSettings()->siteKey(), "");
  const BootstrapResponse enabled = decode(withKey(R"("captcha_settings":{"enabled":true})"));
  EXPECT_TRUE(enabled.captchaSettings()->enabled());
  EXPECT_EQ(enabled.captchaSettings()->siteKey(), "");
  // A null here is coerced to a default record rather than stored as an empty pointer.
  const BootstrapResponse coerced = decode(withKey(R"("captcha_settings":null)"));
  EXPECT_FALSE(coerced.captchaSettings()->enabled());

  // Inside captcha_settings the key is the camel-case siteKey, while password_config and
  // rbac_policy use snake-case keys.
  const BootstrapResponse full = decode(withKey(
      R"("captcha_settings":{"enabled":true,"siteKey":"6Lc"},"password_config":{"luds_complexity":3,)"
      R"("luds_minimum_count":8},"rbac_policy":{"roles":[],"resources":[]})"));
  EXPECT_EQ(full.captchaSettings()->siteKey(), "6Lc");
  ASSERT_NE(full.passwordConfig(), nullptr);
  EXPECT_EQ(full.passwordConfig()->ludsComplexity(), 3);
  EXPECT_EQ(full.passwordConfig()->ludsMinimumCount(), 8);
  ASSERT_NE(full.rbacPolicy(), nullptr);
  // An empty roles list decodes to an empty collection, not to null.
  EXPECT_TRUE(full.rbacPolicy()->roles().empty());
}

// Every body must throw. A missing-field failure must carry the exact expected message, which
// lists the missing fields and names the serial name of the record that lacks them, even when that
// record is nested. Any other decoding failure is allowed only for cases whose expected message is
// null. The strict cases show that the default settings reject nulls, unknown names, extra keys
// and quoted booleans.
TEST(BootstrapResponseTest, BadBodiesFailWithoutARecord) {
  const struct {
    const char* name;
    const Json* json;
    std::string body;
    const char* missing;  // expected missing-field message; null: another decoding error
  } cases[] = {
      {"without request id", &Json::httpClient(), R"({"status_code":200})",
       "Field 'request_id' is required for type with serial name 'com.vornik.sdk.data.BootstrapResponse', but it "
       "was missing"},
      {"without both", &Json::httpClient(), R"({"vertical":"B2B"})",
       "Fields [status_code, request_id] are required for type with serial name "
       "'com.vornik.sdk.data.BootstrapResponse', but they were missing"},
      {"partial password config", &Json::httpClient(), withKey(R"("password_config":{"luds_complexity":3})"),
       "Field 'luds_minimum_count' is required for type with serial name 'com.vornik.sdk.data.PasswordConfig', but "
       "it was missing"},
      {"policy without resources", &Json::httpClient(), withKey(R"("rbac_policy":{"roles":[]})"),
       "Field 'resources' is required for type with serial name 'com.vornik.sdk.data.RBACPolicy', but it was "
       "missing"},
      {"null status", &Json::httpClient(), R"({"status_code":null,"request_id":"r"})", nullptr},
      {"null request id", &Json::httpClient(), R"({"status_code":200,"request_id":null})", nullptr},
      {"password config value null", &Json::httpClient(),
       withKey(R"("password_config":{"luds_complexity":null,"luds_minimum_count":8})"), nullptr},
      {"fractional status", &Json::httpClient(), R"({"status_code":200.5,"request_id":"r"})", nullptr},
      {"status out of range", &Json::httpClient(), R"({"status_code":4294967496,"request_id":"r"})", nullptr},
      {"null email domain", &Json::httpClient(), withKey(R"("email_domains":[null])"), nullptr},
      {"captcha settings as text", &Json::httpClient(), withKey(R"("captcha_settings":"on")"), nullptr},
      {"vertical as object", &Json::httpClient(), withKey(R"("vertical":{})"), nullptr},
      {"array body", &Json::httpClient(), "[]", nullptr},
      {"truncated body", &Json::httpClient(), R"({"status_code":200,"request_id":"r")", nullptr},
      // Without the API client's settings there is no coercion and no skipping.
      {"null vertical, strict", &Json::defaults(), withKey(R"("vertical":null)"), nullptr},
      {"unknown vertical, strict", &Json::defaults(), withKey(R"("vertical":"b2b")"), nullptr},
      {"extra key, strict", &Json::defaults(), withKey(R"("new_setting":1)"), nullptr},
      {"watermark as text, strict", &Json::defaults(), withKey(R"("disable_sdk_watermark":"false")"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      decode(c.body, *c.json);
      // Reaching this point means the body decoded, which no case allows.
      ADD_FAILURE() << "decoded";
    } catch (const MissingFieldException& error) {
      // The expected text must match exactly, including the singular or plural wording for one or
      // several missing fields.
      EXPECT_EQ(error.message(), c.missing);
    } catch (const JsonDecodingException& error) {
      // A general decoding failure must belong to a case with no expected message; its own message
      // is printed to help diagnosis.
      EXPECT_EQ(c.missing, nullptr) << error.message().value_or("");
    }
  }
}

// Encoding with default settings writes only the required keys and the fields that differ from
// their defaults. Even so, the minimal record still writes captcha_settings as an empty object.
TEST(BootstrapResponseTest, EncodingWritesRequiredKeysAndNonDefaults) {
  const auto encode = [](const BootstrapResponse& record, const Json& json) {
    return json.encodeToString(BootstrapResponse::serializer(), record);
  };
  // A default-constructed Json: compact output with default values left out.
  const Json compact;
  const BootstrapResponse minimal = decode(kMinimal);
  EXPECT_EQ(encode(minimal, compact), R"({"status_code":200,"request_id":"r","captcha_settings":{}})");

  const auto password = std::make_shared<const PasswordConfig>(1, 2);
  const auto captcha = std::make_shared<const CaptchaSettings>(true, "k");
  // An absent mode is not the OBSERVATION default, so it is written as an explicit null. When
  // every field is moved off its default, all keys except the null rbac_policy appear in
  // declaration order.
  const struct {
    const char* name;
    BootstrapResponse record;
    const char* expected;
  } cases[] = {
      {"absent mode written as null",
       BootstrapResponse(1, "q", true, std::nullopt, BootstrapResponse::defaultEmailDomains(),
                         std::make_shared<const CaptchaSettings>(), false, false, false, false, std::nullopt, false,
                         false, std::nullopt),
       R"({"status_code":1,"request_id":"q","captcha_settings":{},"dfp_protected_auth_mode":null})"},
      {"every field off its default",
       BootstrapResponse(1, "q", false, "c", {}, captcha, true, true, true, true, "s", true, true,
                         DFPProtectedAuthMode::DECISIONING, password, nullptr, Vertical::B2B),
       R"({"status_code":1,"request_id":"q","disable_sdk_watermark":false,"cname_domain":"c","email_domains":[],)"
       R"("captcha_settings":{"enabled":true,"siteKey":"k"},"pkce_required_for_email_magic_links":true,)"
       R"("pkce_required_for_password_resets":true,"pkce_required_for_oauth":true,"pkce_required_for_sso":true,)"
       R"("slug_pattern":"s","create_organization_enabled":true,"dfp_protected_auth_enabled":true,)"
       R"("dfp_protected_auth_mode":"DECISIONING","password_config":{"luds_complexity":1,"luds_minimum_count":2},)"
       R"("vertical":"B2B"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode(c.record, compact), c.expected);
    // What is written reads back to the same values.
    EXPECT_EQ(encode(decode(encode(c.record, Json::httpClient())), compact), c.expected);
  }

  // With encodeDefaults, every one of the seventeen fields is written in declaration order, nulls
  // included.
  const auto all = Json{.encodeDefaults = true}.encodeToJsonElement(BootstrapResponse::serializer(), minimal);
  std::vector<std::string> keys;
  for (const auto& [key, value] : all.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "status_code", "request_id", "disable_sdk_watermark", "cname_domain", "email_domains",
                      "captcha_settings", "pkce_required_for_email_magic_links", "pkce_required_for_password_resets",
                      "pkce_required_for_oauth", "pkce_required_for_sso", "slug_pattern",
                      "create_organization_enabled", "dfp_protected_auth_enabled", "dfp_protected_auth_mode",
                      "password_config", "rbac_policy", "vertical"}));
  // Once defaults are written, the default captcha record shows both of its keys.
  EXPECT_EQ(all["captcha_settings"].dump(), R"({"enabled":false,"siteKey":""})");
  EXPECT_TRUE(all["rbac_policy"].is_null());
  const Json withoutNulls{.encodeDefaults = true, .explicitNulls = false};
  // Dropping explicit nulls removes the four absent fields of the minimal record: cname, slug
  // pattern, password config and policy. That leaves 17 − 4 = 13 keys.
  EXPECT_EQ(withoutNulls.encodeToJsonElement(BootstrapResponse::serializer(), minimal).size(), 13u);
}

// Equality depends on the identity of the nested records, so only records that share them can be
// equal.
TEST(BootstrapResponseTest, EqualityHashAndTextForm) {
  const BootstrapResponse first = decode(kMinimal);
  const BootstrapResponse second = decode(kMinimal);
  EXPECT_FALSE(first == second);  // each holds its own CaptchaSettings

  // Passing every accessor back, including the same captcha pointer, must give an equal record
  // with an equal hash.
  const BootstrapResponse copy = first.copy(
      first.statusCode(), first.requestId(), first.disableSDKWatermark(), first.cnameDomain(), first.emailDomains(),
      first.captchaSettings(), first.pkceRequiredForEmailMagicLinks(), first.pkceRequiredForPasswordResets(),
      first.pkceRequiredForOAuth(), first.pkceRequiredForSso(), first.slugPattern(), first.createOrganizationEnabled(),
      first.dfpProtectedAuthEnabled(), first.dfpProtectedAuthMode(), first.passwordConfig(), first.rbacPolicy(),
      first.vertical());
  EXPECT_TRUE(first == copy);
  EXPECT_EQ(first.hash(), copy.hash());
  EXPECT_EQ(copy.captchaSettings(), first.captchaSettings());

  // Only the mode changes, from OBSERVATION to absent, and that alone must make the records
  // differ.
  const BootstrapResponse other = first.copy(
      first.statusCode(), first.requestId(), first.disableSDKWatermark(), first.cnameDomain(), first.emailDomains(),
      first.captchaSettings(), first.pkceRequiredForEmailMagicLinks(), first.pkceRequiredForPasswordResets(),
      first.pkceRequiredForOAuth(), first.pkceRequiredForSso(), first.slugPattern(), first.createOrganizationEnabled(),
      first.dfpProtectedAuthEnabled(), std::nullopt, first.passwordConfig(), first.rbacPolicy(), first.vertical());
  EXPECT_FALSE(first == other);

  const auto captcha = std::make_shared<const CaptchaSettings>();
  const auto password = std::make_shared<const PasswordConfig>(1, 2);
  // Built directly so the exact text form can be pinned. The nested records appear through their
  // own toString.
  const BootstrapResponse record(200, "r", true, std::nullopt, {"a", "b"}, captcha, false, true, false, false, "s",
                                 false, true, std::nullopt, password, nullptr, Vertical::B2B);
  EXPECT_EQ(record.toString(),
            "BootstrapResponse(statusCode=200, requestId=r, disableSDKWatermark=true, cnameDomain=null, "
            "emailDomains=[a, b], captchaSettings=" +
                captcha->toString() +
                ", pkceRequiredForEmailMagicLinks=false, pkceRequiredForPasswordResets=true, "
                "pkceRequiredForOAuth=false, pkceRequiredForSso=false, slugPattern=s, "
                "createOrganizationEnabled=false, dfpProtectedAuthEnabled=true, dfpProtectedAuthMode=null, "
                "passwordConfig=" +
                password->toString() + ", rbacPolicy=null, vertical=B2B)");
  // The captcha text begins with its qualified name followed by @.
  EXPECT_EQ(captcha->toString().rfind("com.vornik.sdk.data.CaptchaSettings@", 0), 0u);

  // Known answer, with the identity-hashed nested records absent (they hash to 0).
  const BootstrapResponse plain(200, "r", true, std::nullopt, {"a", "b"}, nullptr, false, true, false, false, "s",
                                false, true, std::nullopt, nullptr, nullptr, Vertical::B2B);
  // Any change to the field order, to a helper's hash or to combineHash changes this pinned value.
  EXPECT_EQ(plain.hash(), -1798588564);
}

// The settings are read and written under a data key in the envelope.
TEST(BootstrapResponseTest, EnvelopeHoldsTheSettings) {
  const auto envelope = serialization::dataResponseSerializer(BootstrapResponse::serializer());
  // The extra meta key is skipped by the lenient settings.
  const auto settings =
      Json::httpClient()
          .decodeFromString(envelope, R"({"data":{"status_code":200,"request_id":"r","vertical":"B2B"},"meta":1})")
          .data();
  EXPECT_EQ(settings.vertical(), Vertical::B2B);
  try {
    // A bare settings body fails because the envelope requires its data key.
    Json::httpClient().decodeFromString(envelope, kMinimal);
    ADD_FAILURE() << "a bare settings object read as an envelope";
  } catch (const MissingFieldException& error) {
    EXPECT_EQ(error.message(),
              "Field 'data' is required for type with serial name 'com.vornik.sdk.data.VornikDataResponse', but it "
              "was missing");
  }
  // The envelope writes the inner record the same way a bare encode does, defaults left out.
  EXPECT_EQ(Json::defaults().encodeToString(envelope, VornikDataResponse<BootstrapResponse>(decode(kMinimal))),
            R"({"data":{"status_code":200,"request_id":"r","captcha_settings":{}}})");
  // A failure inside "data" names its place.
  try {
    Json::httpClient().decodeFromString(envelope, R"({"data":{"status_code":[],"request_id":"r"}})");
    ADD_FAILURE() << "decoded";
  } catch (const JsonDecodingException& error) {
    // The error path runs from the root through data to the failing key.
    EXPECT_EQ(error.path(), "$.data.status_code");
  }
}

// DFPConfiguration compares by value, unlike BootstrapResponse, so two records built separately
// are equal and hash alike.
TEST(DFPConfigurationTest, ValueEqualityHashAndText) {
  const DFPConfiguration a(false, DFPProtectedAuthMode::OBSERVATION);
  const DFPConfiguration b(false, DFPProtectedAuthMode::OBSERVATION);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // A pinned hash that changes if the hashing of either field changes.
  EXPECT_EQ(a.hash(), -2019622441);
  EXPECT_EQ(a.toString(), "DFPConfiguration(dfpProtectedAuthEnabled=false, dfpProtectedAuthMode=OBSERVATION)");
  // Changing either field alone makes the records differ.
  EXPECT_NE(a, a.copy(true, DFPProtectedAuthMode::OBSERVATION));
  EXPECT_NE(a, a.copy(false, DFPProtectedAuthMode::DECISIONING));
  EXPECT_EQ(a.copy(true, DFPProtectedAuthMode::DECISIONING).toString(),
            "DFPConfiguration(dfpProtectedAuthEnabled=true, dfpProtectedAuthMode=DECISIONING)");
}

// entries lists the values in ordinal order. Vertical lists B2B first, so CONSUMER has ordinal 1,
// while the mode lists OBSERVATION first with ordinal 0.
TEST(EnumTest, EntriesNamesAndOrdinals) {
  EXPECT_EQ(entries<Vertical>(), (std::array<Vertical, 2>{Vertical::B2B, Vertical::CONSUMER}));
  EXPECT_EQ(name(Vertical::CONSUMER), "CONSUMER");
  EXPECT_EQ(ordinal(Vertical::CONSUMER), 1);
  EXPECT_EQ(entries<DFPProtectedAuthMode>(),
            (std::array<DFPProtectedAuthMode, 2>{DFPProtectedAuthMode::OBSERVATION, DFPProtectedAuthMode::DECISIONING}));
  EXPECT_EQ(name(DFPProtectedAuthMode::DECISIONING), "DECISIONING");
  EXPECT_EQ(ordinal(DFPProtectedAuthMode::OBSERVATION), 0);
}

}  // namespace
}  // namespace vornik::sdk::data
