#include "vornik/telemetry/run/TelemetryRun.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/PropertyListSerialization.h"
#include "vornik/platform/foundation/UserDefaults.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::dfp {
namespace {

TEST(ExtractHostTest, TakesTheHostOfAUrl) {
  struct Case {
    const char* url;
    const char* host;
  };
  const Case cases[] = {
      {/*url=*/"https://www.telemetry.example.com/submit/v2", /*host=*/"telemetry.example.com"},
      {/*url=*/"telemetry.example.com", /*host=*/"telemetry.example.com"},
      {/*url=*/"http://127.0.0.1:8443/submit", /*host=*/"127.0.0.1:8443"},
      {/*url=*/"https://dfp.example.org", /*host=*/"dfp.example.org"},
      {/*url=*/"", /*host=*/""},
      // Only slashes: no host.
      {/*url=*/"/", /*host=*/""},
  };
  for (const Case& c : cases) EXPECT_EQ(extractHost(c.url), c.host) << c.url;
}

class CreateSessionTest : public ::testing::Test {
 protected:
  std::shared_ptr<DfpSession> makeSession() {
    return createSession(std::string("https://127.0.0.1:1/submit"), std::string("token"), nullptr);
  }
  static std::optional<std::string> storedKey() {
    return platform::UserDefaults::standardUserDefaults()->stringForKey(kDeviceKeyDefaultsKey);
  }

  vornik::testing::TemporaryApplicationContainer container_;
};

TEST_F(CreateSessionTest, AbsentUrlOrTokenMakesNoSession) {
  EXPECT_EQ(createSession(std::nullopt, std::string("token"), nullptr), nullptr);
  EXPECT_EQ(createSession(std::string("https://a.example/submit"), std::nullopt, nullptr), nullptr);
  EXPECT_FALSE(storedKey());
}

TEST_F(CreateSessionTest, StoresTheDeviceKeyOnceAndReadsItBack) {
  const auto first = makeSession();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->host, "127.0.0.1:1");
  const auto stored = storedKey();
  ASSERT_TRUE(stored);
  const auto decoded = platform::base64Decode(*stored);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size(), 32u);
  // Stored masked, never in clear.
  EXPECT_FALSE(std::equal(decoded->begin(), decoded->end(), first->devicePrivateKey.begin()));

  const auto second = makeSession();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->devicePublicKey, first->devicePublicKey);
  EXPECT_EQ(second->sharedSecret, first->sharedSecret);
  EXPECT_EQ(storedKey(), stored);
}

TEST_F(CreateSessionTest, ReplacesAStoredKeyThatCannotBeReadBack) {
  const auto defaults = platform::UserDefaults::standardUserDefaults();
  const platform::PropertyListValue corrupt[] = {
      std::string(""),                                  // empty
      std::string("not base64 at all!"),                // not Base64
      std::string(platform::base64Encode(std::string(31, 'k'))),  // 31 bytes
      std::string(platform::base64Encode(std::string(33, 'k'))),  // 33 bytes
      std::int64_t{42},                                 // not a text
      platform::Data(std::vector<std::uint8_t>{0x01, 0x02}),  // data, not a text
  };
  for (const auto& value : corrupt) {
    defaults->setObject(value, kDeviceKeyDefaultsKey);
    const auto session = makeSession();
    ASSERT_NE(session, nullptr);
    const auto stored = storedKey();
    ASSERT_TRUE(stored);
    const auto decoded = platform::base64Decode(*stored);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 32u);
    // The replacement is the key that later runs read back.
    const auto again = makeSession();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->devicePublicKey, session->devicePublicKey);
  }
}

}  // namespace
}  // namespace vornik::dfp
