/*
 * Checks that toInternal assembles the internal configuration from the public one plus the
 * platform: endpoints, token info, session settings, device facts, time zone and the iOS
 * providers. Each test runs inside a temporary application container, so keychain items and
 * persistence files from one test do not reach another. masterKeyStored lets the tests observe a
 * side effect of building: a master key lands in the keychain, even when the token is later
 * rejected.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "vornik/DeploymentSettings.h"
#include "vornik/platform/device/TimeZone.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/security/Keychain.h"
#include "vornik/shared/common/data/VornikClientConfiguration.h"
#include "vornik/shared/common/data/VornikClientConfigurationInternal.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/shared/common/dfp/DFPProviders.h"
#include "vornik/shared/ios/data/DeviceInfoReader.h"
#include "vornik/shared/ios/oauth/OAuthProvider.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::data {
namespace {

// The deployment's public-token prefix followed by "test-" and a UUID-shaped suffix; the first
// test expects tokenInfo to classify it as a test token.
const std::string kTestToken = std::string(deployment::kPublicTokenPrefix) + "test-0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";

// True only when the keychain lookup succeeds. Passing nullptr asks whether the item exists
// without copying its data, and AuthenticationUI::Skip keeps the query from showing a prompt.
bool masterKeyStored() {
  platform::security::ItemQuery query;
  query.service = "VornikMobileMasterKey";
  query.account = "VornikMobileMasterKey";
  query.authenticationUI = platform::security::AuthenticationUI::Skip;
  return platform::security::itemCopyMatching(query, nullptr) == platform::security::kStatusSuccess;
}

// container_ gives each test a fresh application container, which the malformed-token test relies
// on to start with no master key.
class ToInternalTest : public ::testing::Test {
 protected:
  testing::TemporaryApplicationContainer container_;
};

TEST_F(ToInternalTest, AssemblesTheConfigurationFromThePlatform) {
  const auto endpoints = std::make_shared<const EndpointOptions>("test.example", "live.example", "dfp.example");
  const VornikClientConfiguration configuration(kTestToken, endpoints, std::nullopt, "ToInternalStore");
  const auto internal = configuration.toInternal();

  EXPECT_EQ(internal->endpointOptions(), endpoints);
  // With no duration given, the internal configuration uses 5.
  EXPECT_EQ(internal->defaultSessionDuration(), 5);
  EXPECT_EQ(internal->tokenInfo()->publicToken(), kTestToken);
  EXPECT_TRUE(internal->tokenInfo()->isTestToken());
  EXPECT_EQ(internal->platform(), ClientPlatformType::IOS);
  EXPECT_EQ(internal->platformPersistenceClient()->persistenceFileName(), "ToInternalStore");
  EXPECT_NE(internal->encryptionClient(), nullptr);
  EXPECT_NE(internal->passkeyProvider(), nullptr);
  EXPECT_NE(internal->biometricsProvider(), nullptr);
  EXPECT_NE(internal->dfpProvider(), nullptr);
  EXPECT_NE(internal->captchaProvider(), nullptr);
  EXPECT_FALSE(internal->captchaProvider()->isConfigured());
  // oAuthProvider returns the base type, so the concrete provider is reached by dynamic_cast; the
  // ASSERT stops the test before a null would be dereferenced.
  const auto* oauth = dynamic_cast<const oauth::OAuthProvider*>(internal->oAuthProvider().get());
  ASSERT_NE(oauth, nullptr);
  // The same stand-in for a missing bundle identifier in both places.
  EXPECT_EQ(oauth->packageName(), internal->deviceInfo()->applicationPackageName());
  // Compared by pointer: the OAuth provider shares the configuration's own encryption client.
  EXPECT_EQ(oauth->encryptionClient(), internal->encryptionClient());
  EXPECT_TRUE(masterKeyStored());

  // The expected facts are read fresh from the same device readers, so the comparisons hold on any
  // device.
  const auto expected = deviceInfoFrom(currentDeviceFacts());
  EXPECT_EQ(internal->deviceInfo()->applicationPackageName(),
            platform::mainBundleIdentifier().value_or("unknown_bundle_id"));
  EXPECT_EQ(internal->deviceInfo()->osVersion(), expected->osVersion());
  EXPECT_EQ(internal->deviceInfo()->deviceName(), expected->deviceName());
  EXPECT_EQ(internal->deviceInfo()->screenSize(), expected->screenSize());
  const auto zone = platform::device::TimeZone::system();
  // When there is no system time zone, the configuration uses "GMT".
  EXPECT_EQ(internal->timezone(), zone ? zone->name() : "GMT");
}

TEST_F(ToInternalTest, SessionDurationAndSessionIdAreFreshEachTime) {
  // Durations pass through unchanged, 0 included.
  EXPECT_EQ(VornikClientConfiguration(kTestToken, 0).toInternal()->defaultSessionDuration(), 0);
  EXPECT_EQ(VornikClientConfiguration(kTestToken, 30).toInternal()->defaultSessionDuration(), 30);

  const VornikClientConfiguration configuration(kTestToken);
  const auto first = configuration.toInternal();
  const auto second = configuration.toInternal();
  // The form of a lowercase version 4 UUID: the third group starts with 4 and the fourth with 8,
  // 9, a or b.
  const std::regex version4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(first->appSessionId(), version4)) << first->appSessionId();
  EXPECT_TRUE(std::regex_match(second->appSessionId(), version4)) << second->appSessionId();
  // Each toInternal call draws its own session id, so two calls on one configuration differ.
  EXPECT_NE(first->appSessionId(), second->appSessionId());
  // New objects around the same master key.
  EXPECT_NE(first->encryptionClient(), second->encryptionClient());
  EXPECT_NE(first->platformPersistenceClient(), second->platformPersistenceClient());
}

// The master key is written before the token is checked, so a rejected token still leaves a key
// behind; the fresh container is what makes the first ASSERT_FALSE hold.
TEST_F(ToInternalTest, AMalformedTokenFailsAfterTheStoresWereBuilt) {
  ASSERT_FALSE(masterKeyStored());
  const std::string malformed = std::string(deployment::kPublicTokenPrefix) + "test-NOT-A-UUID";
  try {
    // Construction and toInternal both sit inside the try, so an exception from either is caught
    // and checked.
    VornikClientConfiguration(malformed).toInternal();
    ADD_FAILURE() << "accepted";
  } catch (const platform::InvalidArgumentException& error) {
    // The message ends with the rejected token verbatim.
    EXPECT_EQ(error.message(), "Invalid public token provided: " + malformed);
  }
  EXPECT_TRUE(masterKeyStored());
}

}  // namespace
}  // namespace vornik::sdk::data
