/*
 * Tests DeviceInfo's JSON form under the default Json settings. One test is a round trip that pins
 * the exact key order and text. The other covers decoding failures for missing keys and for an
 * unknown key.
 */
#include "vornik/shared/common/data/DeviceInfo.h"

#include <gtest/gtest.h>

#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"

namespace vornik::sdk::data {
namespace {

using serialization::Json;

TEST(DeviceInfoTest, WritesTheSixKeysInOrderAndReadsThemBack) {
  const auto info = std::make_shared<const DeviceInfo>("com.example.app", "1.2", "Linux", "Debian 12, kernel 6.1",
                                                       "thinkpad", "(390.0,844.0)");
  // The commas and parentheses inside the values stay within their quoted strings, so the expected
  // text still shows the serializer's key order exactly.
  const std::string text = Json::defaults().encodeToString(DeviceInfo::serializer(), info);
  EXPECT_EQ(text,
            R"({"applicationPackageName":"com.example.app","applicationVersion":"1.2","osName":"Linux",)"
            R"json("osVersion":"Debian 12, kernel 6.1","deviceName":"thinkpad","screenSize":"(390.0,844.0)"})json");
  const auto back = Json::defaults().decodeFromString(DeviceInfo::serializer(), text);
  // Decoding yields a new object, so the test re-encodes it and compares text rather than
  // pointers.
  EXPECT_EQ(Json::defaults().encodeToString(DeviceInfo::serializer(), back), text);
}

TEST(DeviceInfoTest, MissingKeysAreNamedWithTheSerialName) {
  try {
    Json::defaults().decodeFromString(DeviceInfo::serializer(),
                                      R"({"applicationPackageName":"a","osName":"b","deviceName":"c"})");
    // This line is reached only if decoding returned normally. The catch below is the expected
    // path.
    ADD_FAILURE() << "decoded";
  } catch (const serialization::MissingFieldException& error) {
    EXPECT_EQ(error.message(),
              "Fields [applicationVersion, osVersion, screenSize] are required for type with serial name "
              "'com.vornik.sdk.data.DeviceInfo', but they were missing");
  }
  // A key the record does not have is refused by the default settings and skipped when unknown
  // keys are ignored.
  const std::string extra = R"({"applicationPackageName":"a","applicationVersion":"v","osName":"o","osVersion":"x",)"
                            R"("deviceName":"d","screenSize":"s","extra":1})";
  EXPECT_THROW(Json::defaults().decodeFromString(DeviceInfo::serializer(), extra),
               serialization::JsonDecodingException);
  // With ignoreUnknownKeys the extra key is skipped, and the six known fields still decode, giving
  // screenSize "s" here.
  EXPECT_EQ(Json{.ignoreUnknownKeys = true}.decodeFromString(DeviceInfo::serializer(), extra)->screenSize(), "s");
}

}  // namespace
}  // namespace vornik::sdk::data
