/*
 * Tests the JSON form and value operations of PersistedLegacySessionData, the message of
 * InvalidPlatformForLegacyTokenMigration, and how the cross-platform session state is read.
 */
#include "vornik/shared/common/migrations/PersistedLegacySessionData.h"

#include <gtest/gtest.h>

#include "vornik/shared/common/data/ReactNativeSessionState.h"
#include "vornik/shared/common/migrations/InvalidPlatformForLegacyTokenMigration.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"

namespace vornik::sdk::migrations {
namespace {

using serialization::Json;

TEST(PersistedLegacySessionDataTest, BothKeysAreAlwaysWrittenAndRequiredWhenRead) {
  const auto& serializer = PersistedLegacySessionData::serializer();
  const PersistedLegacySessionData bare("t", std::nullopt);
  const PersistedLegacySessionData full("t", R"({"member":1})");
  // The absent value is still written, as null.
  EXPECT_EQ(Json::defaults().encodeToString(serializer, bare), R"({"token":"t","sessionDataString":null})");
  // The stored session object is written as a JSON string, so its quotes are escaped.
  EXPECT_EQ(Json::defaults().encodeToString(serializer, full), R"({"token":"t","sessionDataString":"{\"member\":1}"})");
  EXPECT_EQ(Json::defaults().decodeFromString(serializer, R"({"token":"t","sessionDataString":null})"), bare);
  // A nullable field is still required: leaving the key out raises MissingFieldException, while an
  // explicit null reads.
  EXPECT_THROW(Json::defaults().decodeFromString(serializer, R"({"token":"t"})"), serialization::MissingFieldException);

  EXPECT_EQ(bare.toString(), "PersistedLegacySessionData(token=t, sessionDataString=null)");
  EXPECT_EQ(full.toString(), R"(PersistedLegacySessionData(token=t, sessionDataString={"member":1}))");
  EXPECT_NE(bare, full);
  EXPECT_EQ(full, full.copy("t", R"({"member":1})"));
  EXPECT_EQ(full.hash(), full.copy("t", R"({"member":1})").hash());
}

TEST(PersistedLegacySessionDataTest, InvalidPlatformNamesBothPlatforms) {
  using data::ClientPlatformType;
  const InvalidPlatformForLegacyTokenMigration error(ClientPlatformType::JVM, ClientPlatformType::IOS);
  // The default message takes the form "<given platform> is not valid for migration on <expected
  // platform>".
  EXPECT_EQ(error.message(), "JVM is not valid for migration on IOS");
  EXPECT_EQ(error.cause(), nullptr);
  EXPECT_TRUE(error.additionalErrorDetails().empty());
  // A message passed in replaces the default text entirely.
  EXPECT_EQ(InvalidPlatformForLegacyTokenMigration(ClientPlatformType::ANDROID, ClientPlatformType::IOS, "custom")
                .message(),
            "custom");
  EXPECT_EQ(error.simpleName(), "InvalidPlatformForLegacyTokenMigration");
}

TEST(PersistedLegacySessionDataTest, CrossPlatformStateKeepsOnlyTheSessionToken) {
  // This reader skips unknown keys such as "user" and "session_jwt". It still rejects a missing,
  // null or non-text token and text that is not JSON.
  const Json reader{.ignoreUnknownKeys = true, .isLenient = true};
  const auto& serializer = data::ReactNativeSessionState::serializer();
  EXPECT_EQ(reader.decodeFromString(serializer, R"({"user":{"id":1},"session_token":"s","session_jwt":"j"})"),
            data::ReactNativeSessionState("s"));
  EXPECT_EQ(reader.decodeFromString(serializer, R"({"session_token":"s"})").toString(),
            "ReactNativeSessionState(sessionToken=s)");
  const char* bad[] = {
      R"({"user":{}})",              // no session token
      R"({"session_token":null})",   // not text
      R"({"session_token":["s"]})",  // not text
      "session_token=s",             // not JSON
  };
  for (const char* text : bad) {
    // The failing text is streamed into the message so a failure shows which input passed.
    EXPECT_THROW(reader.decodeFromString(serializer, text), serialization::SerializationException) << text;
  }
}

}  // namespace
}  // namespace vornik::sdk::migrations
