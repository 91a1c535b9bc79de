/*
 * Pins the exact JSON text that JsonSerDeHelper produces for each value family, and the inputs
 * that the provider-type decoder refuses. Whole strings are compared, so key order, omitted keys
 * and explicit nulls are all part of what is checked.
 */
#include "vornik/shared/common/utils/JsonSerDeHelper.h"

#include <gtest/gtest.h>

#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/data/Ed25519KeyPair.h"
#include "vornik/shared/common/serialization/SerializationException.h"

namespace vornik::sdk::utils {
namespace {

using namespace biometrics;

// Cases without fields write only the type tag. Unavailable shows both rules at once: an absent
// reason is written as null, while an absent code is left out.
TEST(JsonSerDeHelperTest, WritesTheBiometricAvailabilityWithItsTypeTag) {
  struct Case {
    BiometricsAvailability value;
    const char* json;
  };
  const Case cases[] = {
      {Available{}, R"({"type":"com.vornik.sdk.biometrics.BiometricsAvailability.Available"})"},
      {AlreadyRegistered{}, R"({"type":"com.vornik.sdk.biometrics.BiometricsAvailability.AlreadyRegistered"})"},
      {RegistrationRevoked{}, R"({"type":"com.vornik.sdk.biometrics.BiometricsAvailability.RegistrationRevoked"})"},
      {UserAuthenticationRequired{},
       R"({"type":"com.vornik.sdk.biometrics.BiometricsAvailability.UserAuthenticationRequired"})"},
      {Unavailable("r", std::nullopt), R"({"type":"com.vornik.sdk.biometrics.BiometricsAvailability.Unavailable","reason":"r"})"},
      {Unavailable(std::nullopt, -7),
       R"({"type":"com.vornik.sdk.biometrics.BiometricsAvailability.Unavailable","reason":null,"code":-7})"},
  };
  const JsonSerDeHelper helper;
  for (const auto& c : cases) EXPECT_EQ(helper.encodeBiometricsAvailability(c.value), c.json);
}

// Bytes are unsigned in memory but written as signed 8-bit numbers: 0xFF becomes -1, 0x80 becomes
// -128, and 0x7F stays 127.
TEST(JsonSerDeHelperTest, WritesKeyPairsInFullWithSignedBytes) {
  const JsonSerDeHelper helper;
  EXPECT_EQ(helper.encodeEd25519KeyPair(std::make_shared<const data::Ed25519KeyPair>(
                std::vector<std::uint8_t>{1, 0xFF}, std::vector<std::uint8_t>{0x80, 0x7F})),
            R"({"publicKey":[1,-1],"privateKey":[-128,127]})");
  // The third vector, when given, appears after the other two as encryptedPrivateKey.
  EXPECT_EQ(helper.encodeEd25519KeyPair(std::make_shared<const data::Ed25519KeyPair>(
                std::vector<std::uint8_t>{1}, std::vector<std::uint8_t>{2}, std::vector<std::uint8_t>{3})),
            R"({"publicKey":[1],"privateKey":[2],"encryptedPrivateKey":[3]})");
  EXPECT_THROW(helper.encodeEd25519KeyPair(nullptr), vornik::platform::InvalidArgumentException);
}

TEST(JsonSerDeHelperTest, WritesLegacySessionDataWithAnExplicitNull) {
  const JsonSerDeHelper helper;
  // An absent sessionDataString is still written, as an explicit null.
  EXPECT_EQ(helper.encodePersistedLegacySessionData(migrations::PersistedLegacySessionData("t", std::nullopt)),
            R"({"token":"t","sessionDataString":null})");
  EXPECT_EQ(helper.encodePersistedLegacySessionData(migrations::PersistedLegacySessionData("t", "s")),
            R"({"token":"t","sessionDataString":"s"})");
}

// The "name" key appears only for the three-argument IDToken. A one-field result writes just its
// own key after the tag.
TEST(JsonSerDeHelperTest, WritesOAuthResultsWithTheirTypeTag) {
  const std::pair<oauth::OAuthResult, const char*> cases[] = {
      {oauth::ClassicToken("t"), R"({"type":"com.vornik.sdk.oauth.OAuthResult.ClassicToken","token":"t"})"},
      {oauth::IDToken("t", "n"), R"({"type":"com.vornik.sdk.oauth.OAuthResult.IDToken","token":"t","nonce":"n"})"},
      {oauth::IDToken("t", "n", "a"),
       R"({"type":"com.vornik.sdk.oauth.OAuthResult.IDToken","token":"t","nonce":"n","name":"a"})"},
      {oauth::Error("m"), R"({"type":"com.vornik.sdk.oauth.OAuthResult.Error","message":"m"})"},
  };
  const JsonSerDeHelper helper;
  for (const auto& [value, json] : cases) EXPECT_EQ(helper.encodeOAuthResult(value), json);
}

TEST(JsonSerDeHelperTest, ReadsOnlyExactProviderTypeNamesInQuotes) {
  const JsonSerDeHelper helper;
  EXPECT_EQ(helper.decodeOAuthProviderType(R"("GOOGLE")"), oauth::OAuthProviderType::GOOGLE);
  EXPECT_EQ(helper.decodeOAuthProviderType(R"("YAHOO")"), oauth::OAuthProviderType::YAHOO);
  // The rejected inputs are a bare name, the wrong case, an empty string, a number, an array and
  // empty input. All of them must raise SerializationException.
  for (const char* bad : {"GOOGLE", R"("google")", R"("")", "7", R"(["GOOGLE"])", ""}) {
    EXPECT_THROW(helper.decodeOAuthProviderType(bad), serialization::SerializationException) << bad;
  }
}

}  // namespace
}  // namespace vornik::sdk::utils
