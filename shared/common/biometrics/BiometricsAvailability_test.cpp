/*
 * Checks the biometrics availability family against fixed expectations. It covers the text form,
 * hash and equality of every case, the decoding of tagged JSON and rejection of malformed input,
 * and the default prompt texts of BiometricsParameters.
 */
#include "vornik/shared/common/biometrics/BiometricsAvailability.h"

#include <gtest/gtest.h>

#include "vornik/shared/common/biometrics/BiometricsParameters.h"
#include "vornik/shared/common/data/HashCode.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"

namespace vornik::sdk::biometrics {
namespace {

using serialization::Json;

TEST(BiometricsAvailabilityTest, SingleObjectsAndTheUnavailableRecord) {
  struct Case {
    BiometricsAvailability value;
    const char* text;
    std::int32_t hash;
  };
  // The Unavailable("r", -7) hash follows 31 * textHash(reason) + code with reason "r". A bare
  // Unavailable hashes to 0 because both fields count as 0.
  const Case cases[] = {
      {Available{}, "Available", data::textHash("com.vornik.sdk.biometrics.BiometricsAvailability.Available")},
      {AlreadyRegistered{}, "AlreadyRegistered",
       data::textHash("com.vornik.sdk.biometrics.BiometricsAvailability.AlreadyRegistered")},
      {RegistrationRevoked{}, "RegistrationRevoked",
       data::textHash("com.vornik.sdk.biometrics.BiometricsAvailability.RegistrationRevoked")},
      {UserAuthenticationRequired{}, "UserAuthenticationRequired",
       data::textHash("com.vornik.sdk.biometrics.BiometricsAvailability.UserAuthenticationRequired")},
      {Unavailable("r", -7), "Unavailable(reason=r, code=-7)", 31 * 114 - 7},
      {Unavailable(), "Unavailable(reason=null, code=null)", 0},
  };
  // SCOPED_TRACE labels each failure with the case's text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(toString(c.value), c.text);
    EXPECT_EQ(hash(c.value), c.hash);
    // Self-equality goes through the variant's operator==, which compares the case it holds.
    EXPECT_EQ(c.value, c.value);
  }
  EXPECT_NE(BiometricsAvailability(Available{}), BiometricsAvailability(AlreadyRegistered{}));
  EXPECT_NE(Unavailable("r", -7), Unavailable("r", std::nullopt));
  // copy ignores the receiver's fields: an absent reason stays absent rather than keeping "r".
  EXPECT_EQ(Unavailable("r", -7).copy(std::nullopt, -7), Unavailable(std::nullopt, -7));
}

TEST(BiometricsAvailabilityTest, ReadsTaggedJsonAndRejectsUnknownTags) {
  const auto& json = Json::defaults();
  const auto& family = biometricsAvailabilitySerializer();
  EXPECT_EQ(json.decodeFromString(family, R"({"type":"com.vornik.sdk.biometrics.BiometricsAvailability.Available"})"),
            BiometricsAvailability(Available{}));
  // A null reason decodes as absent, and the tag need not come first when reading.
  EXPECT_EQ(json.decodeFromString(
                family, R"({"reason":null,"type":"com.vornik.sdk.biometrics.BiometricsAvailability.Unavailable"})"),
            BiometricsAvailability(Unavailable()));
  // Rejected in turn: a tag without the family prefix, a missing tag, Unavailable without its
  // required reason, and an unknown field on a field-less case.
  for (const char* bad : {R"({"type":"Available"})", R"({"reason":"r"})",
                          R"({"type":"com.vornik.sdk.biometrics.BiometricsAvailability.Unavailable"})",
                          R"({"type":"com.vornik.sdk.biometrics.BiometricsAvailability.Available","x":1})"}) {
    EXPECT_THROW(json.decodeFromString(family, bad), serialization::SerializationException) << bad;
  }
}

// Only the session duration is given, so the prompt fields come from BiometricsParameters'
// defaults.
TEST(BiometricsParametersTest, DefaultPromptTexts) {
  const BiometricsParameters parameters(30);
  EXPECT_EQ(parameters.sessionDurationMinutes(), 30);
  EXPECT_EQ(parameters.promptData()->reason(), "Authenticate with biometrics");
  EXPECT_EQ(parameters.promptData()->fallbackTitle(), std::nullopt);
  EXPECT_EQ(parameters.promptData()->cancelTitle(), std::nullopt);
  EXPECT_NE(BiometricsParameters(30).promptData(), parameters.promptData());  // a new record each time
}

}  // namespace
}  // namespace vornik::sdk::biometrics
