#include "vornik/shared/common/data/VornikClientConfiguration.h"

#include <gtest/gtest.h>

#include "vornik/shared/common/data/ClientPlatformType.h"
#include "vornik/shared/common/data/SSOError.h"
#include "vornik/shared/common/data/VornikDispatchers.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/DeploymentSettings.h"

namespace vornik::sdk::data {
namespace {

TEST(VornikClientConfigurationTest, ConstructorsFillTheirDefaults) {
  const auto custom = std::make_shared<const EndpointOptions>("t.example", "l.example", "d.example");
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
    const auto& options = *c.configuration.endpointOptions();
    if (c.defaultEndpoints) {
      EXPECT_EQ(options.testDomain(), deployment::kTestApiHost);
      EXPECT_EQ(options.liveDomain(), deployment::kLiveApiHost);
      EXPECT_EQ(options.dfppaDomain(), deployment::kDfppaHost);
    } else {
      EXPECT_EQ(c.configuration.endpointOptions(), custom);
    }
  }
}

TEST(VornikClientConfigurationTest, DefaultEndpointOptionsAreFreshPerConfiguration) {
  EXPECT_NE(VornikClientConfiguration("a").endpointOptions(), VornikClientConfiguration("a").endpointOptions());
}

TEST(EndpointOptionsTest, ApiDomainsAreAHostWithAnOptionalPort) {
  const struct {
    const char* domain;
    const char* fault;  // nullptr: accepted as it stands
  } cases[] = {
      {"api.example.com", nullptr},
      {"127.0.0.1:34417", nullptr},
      {"[::1]:8443", nullptr},
      {"[::1]", nullptr},
      {"", nullptr},
      {"localhost:65535", nullptr},
      {"https://127.0.0.1:34417", "it has a scheme"},
      {"http://api.example.com", "it has a scheme"},
      {"api.example.com/v1", "it has a path or query"},
      {"api.example.com/", "it has a path or query"},
      {"api.example.com?x=1", "it has a path or query"},
      {"user@api.example.com", "it has user information"},
      {"api.example.com ", "it holds a blank or control character"},
      {"api.example.com:", "its port is not a number from 1 to 65535"},
      {"api.example.com:0", "its port is not a number from 1 to 65535"},
      {"api.example.com:65536", "its port is not a number from 1 to 65535"},
      {"api.example.com:+443", "its port is not a number from 1 to 65535"},
      {"api.example.com:https", "its port is not a number from 1 to 65535"},
      {":443", "it has a port but no host"},
      {"::1", "an IPv6 address needs brackets"},
      {"[::1", "its IPv6 address has no closing bracket"},
      {"[::1]8443", "only a port may follow the IPv6 address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.domain);
    if (c.fault == nullptr) {
      const EndpointOptions options(c.domain, c.domain, "d.example");
      EXPECT_EQ(options.testDomain(), c.domain);
      EXPECT_EQ(options.liveDomain(), c.domain);
      continue;
    }
    for (const bool test : {true, false}) {
      try {
        EndpointOptions(test ? c.domain : "t.example", test ? "l.example" : c.domain, "d.example");
        ADD_FAILURE() << "accepted";
      } catch (const platform::InvalidArgumentException& e) {
        EXPECT_EQ(e.message(), std::string(test ? "testDomain '" : "liveDomain '") + c.domain +
                                             "' is not a host with an optional port: " + c.fault +
                                             " (give HOST or HOST:PORT, e.g. api.example.com or 127.0.0.1:8443)");
      }
    }
  }
  // The telemetry domain is read as a host or a URL by the telemetry library: kept as given.
  EXPECT_EQ(EndpointOptions("t", "l", "https://127.0.0.1:1/submit").dfppaDomain(), "https://127.0.0.1:1/submit");
}

TEST(ClientPlatformTypeTest, EntriesInOrdinalOrder) {
  std::vector<std::string_view> names;
  for (const auto type : entries<ClientPlatformType>()) names.push_back(name(type));
  EXPECT_EQ(names, (std::vector<std::string_view>{"ANDROID", "IOS", "REACTNATIVE", "JVM"}));
  EXPECT_EQ(ordinal(ClientPlatformType::REACTNATIVE), 2);
}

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
  EXPECT_FALSE(SSOError::UnknownError("boom").cause());
}

}  // namespace
}  // namespace vornik::sdk::data
