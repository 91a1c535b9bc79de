/*
 * Tests the plain data records of this folder: the client configuration's constructor defaults,
 * endpoint options kept verbatim, the platform enum's order, the dispatcher record factory and the
 * SSO error messages. Each test builds its records directly. None calls toInternal, so no platform
 * store, key or provider is created.
 */
#include "vornik/shared/common/data/VornikClientConfiguration.h"

#include <gtest/gtest.h>

#include "vornik/shared/common/data/ClientPlatformType.h"
#include "vornik/shared/common/data/SSOError.h"
#include "vornik/shared/common/data/VornikDispatchers.h"
#include "vornik/DeploymentSettings.h"

namespace vornik::sdk::data {
namespace {

// Each row names the constructor it calls and what it expects back: default endpoints unless
// options are passed, no duration unless one is given, and VORNIK_PERSISTED_DATA unless a store
// name is passed.
TEST(VornikClientConfigurationTest, ConstructorsFillTheirDefaults) {
  const auto custom = std::make_shared<const EndpointOptions>("t.example", "l.example", "d.example");
  // The rows write std::int32_t{0} and std::string("suite") explicitly so that each call resolves
  // to the intended two-argument overload.
  const struct {
    const char* name;
    VornikClientConfiguration configuration;
    bool defaultEndpoints;
    std::optional<std::int32_t> duration;
    std::string persistenceName;
  } cases[] = {
      {"token only", VornikClientConfiguration("tok"), true, std::nullopt, "VORNIK_PERSISTED_DATA"},
      {"endpoint options", VornikClientConfiguration("tok", custom), false, std::nullopt, "VORNIK_PERSISTED_DATA"},
      {"duration 0 is kept", VornikClientConfiguration("tok", std::int32_t{0}), true, 0, "VORNIK_PERSISTED_DATA"},
      {"suite name", VornikClientConfiguration("tok", std::string("suite")), true, std::nullopt, "suite"},
      {"primary, no duration", VornikClientConfiguration("tok", custom, std::nullopt, ""), false, std::nullopt, ""},
      {"primary, negative", VornikClientConfiguration("tok", custom, -3, "x"), false, -3, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.configuration.publicToken(), "tok");
    EXPECT_EQ(c.configuration.defaultSessionDuration(), c.duration);
    EXPECT_EQ(c.configuration.persistenceFileName(), c.persistenceName);
    // Dereferenced without a check, because the constructor substitutes defaults for a null
    // pointer, so the pointer is set in every row.
    const auto& options = *c.configuration.endpointOptions();
    if (c.defaultEndpoints) {
      EXPECT_EQ(options.testDomain(), deployment::kTestApiHost);
      EXPECT_EQ(options.liveDomain(), deployment::kLiveApiHost);
      EXPECT_EQ(options.dfppaDomain(), deployment::kDfppaHost);
    } else {
      // Compares pointers: a custom options object is shared by the configuration, not copied.
      EXPECT_EQ(c.configuration.endpointOptions(), custom);
    }
  }
}

TEST(VornikClientConfigurationTest, DefaultEndpointOptionsAreFreshPerConfiguration) {
  // Equal contents but different objects: each default configuration allocates its own options.
  EXPECT_NE(VornikClientConfiguration("a").endpointOptions(), VornikClientConfiguration("a").endpointOptions());
}

TEST(EndpointOptionsTest, DomainsAreKeptAsGiven) {
  // Whatever the host passes stands as it is, a scheme or a path included: nothing is repaired.
  for (const char* domain : {"api.example.com", "127.0.0.1:34417", "", "https://127.0.0.1:34417", "h/p"}) {
    SCOPED_TRACE(domain);
    const EndpointOptions options(domain, domain, domain);
    EXPECT_EQ(options.testDomain(), domain);
    EXPECT_EQ(options.liveDomain(), domain);
    EXPECT_EQ(options.dfppaDomain(), domain);
  }
}

// The expected order is the traits' name order, so adding or moving an entry changes the ordinals.
TEST(ClientPlatformTypeTest, EntriesInOrdinalOrder) {
  std::vector<std::string_view> names;
  for (const auto type : entries<ClientPlatformType>()) names.push_back(name(type));
  EXPECT_EQ(names, (std::vector<std::string_view>{"ANDROID", "IOS", "REACTNATIVE", "JVM"}));
  // REACTNATIVE is the third entry, so its ordinal is 2.
  EXPECT_EQ(ordinal(ClientPlatformType::REACTNATIVE), 2);
}

// Two calls give distinct records that hold the same process-wide dispatchers, while the I/O and
// main dispatchers differ from each other.
TEST(VornikDispatchersTest, EachCallGivesANewRecordOfTheSameDispatchers) {
  const auto first = createVornikDispatchers();
  const auto second = createVornikDispatchers();
  EXPECT_NE(first, second);
  EXPECT_EQ(first->ioDispatcher(), second->ioDispatcher());
  EXPECT_EQ(first->mainDispatcher(), second->mainDispatcher());
  EXPECT_FALSE(first->ioDispatcher() == first->mainDispatcher());
}

TEST(SSOErrorTest, CasesCarryTheirMessages) {
  EXPECT_EQ(SSOError::NoBrowserFound().message(), "No supported browser was found on this device");
  EXPECT_EQ(SSOError::NoTokenFound().message(), "No token could be found in the bundle");
  EXPECT_EQ(SSOError::NoURIFound().message(), "No OAuth URI could be found in the bundle");
  EXPECT_EQ(SSOError::UserCanceled().message(), "The user canceled the OAuth flow");
  EXPECT_EQ(SSOError::UnknownError("boom").message(), "boom");
  // UnknownError keeps the caller's text as its message and records no cause.
  EXPECT_FALSE(SSOError::UnknownError("boom").cause());
}

}  // namespace
}  // namespace vornik::sdk::data
