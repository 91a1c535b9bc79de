// End to end on the wire: marked requests through the networking client carry telemetry ids from
// real telemetry runs against the reference telemetry service and CAPTCHA tokens from the
// simulated reCAPTCHA service.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "vornik/native-utils/VornikCAPTCHAProvider.h"
#include "vornik/platform/webkit/WebView.h"
#include "vornik/shared/common/dfp/DFPPAInterceptor.h"
#include "vornik/shared/common/networking/VornikNetworkingClient_test_support.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/ios/dfp/CAPTCHAProviderImpl.h"
#include "vornik/shared/ios/dfp/DFPProviderImpl.h"
#include "vornik/testing/ReferenceTelemetryService.h"
#include "vornik/testing/SimulatedRecaptchaService.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::dfp {
namespace {

using namespace networking::testsupport;
using platform::async::runBlocking;
using platform::dispatch::ioDispatcher;
using vornik::testing::FakeAnswer;

// The bootstrap path the fake API expects, ending in the test token; each bootstrappedClient call
// enqueues one answer on it.
const std::string kE2eBootstrapPath = "/sdk/v1/projects/bootstrap/" + kTestToken;
// Longer than the unit tests' bound, because each protected call includes a real telemetry run and
// round trips.
const auto kE2eTimeout = std::chrono::milliseconds(60000);

// Lives until the process ends: a late answer may reach it after the test.
native::VornikCAPTCHAProvider& lastingE2eCaptchaProvider() {
  static std::mutex mutex;
  static auto* providers = new std::vector<std::unique_ptr<native::VornikCAPTCHAProvider>>();
  const std::lock_guard lock(mutex);
  return *providers->emplace_back(std::make_unique<native::VornikCAPTCHAProvider>());
}

class ProtectedRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { trustTestAuthority(); }
  // Runs collect without a web view, whatever display the machine has.
  void SetUp() override { platform::webkit::setWebEngine(platform::webkit::noWebEngine()); }
  // Clears the web engine so that one test's setting does not reach later tests.
  void TearDown() override { platform::webkit::setWebEngine(nullptr); }

  // A client whose providers are the platform's: telemetry ids from the reference service (the
  // process-wide native DFP provider, configured by the wrapper) and tokens from the simulated
  // reCAPTCHA service. Its bootstrap settings hold `dfpSettings` and a CAPTCHA site key.
  std::shared_ptr<TestNetworkingClient> bootstrappedClient(const std::string& dfpSettings) {
    // Uses the two-argument constructor, so it configures the process-wide native DFP provider
    // with the test token and the reference service's submit URL.
    auto dfpProvider = std::make_shared<DFPProviderImpl>(kTestToken, telemetry_.submitUrl());
    // The CAPTCHA wrapper uses this test's own lasting native provider, which backend_ routes to
    // recaptcha_.
    auto captchaProvider = std::make_shared<CAPTCHAProviderImpl>(captchaNative_, kDefaultProviderWaitLimit);
    // Points the API endpoint at api_ and the DFP endpoint at the telemetry service; nullptr fills
    // the provider slots this test does not set.
    auto configuration = std::make_shared<const data::VornikClientConfigurationInternal>(
        kTestToken, std::make_shared<const data::EndpointOptions>(hostOf(api_), "live.invalid", telemetry_.host()), 5,
        std::make_shared<const data::DeviceInfo>("com.example.app", "1.0", "Linux", "6.1", "pc", "(1.0,1.0)"),
        std::make_shared<const data::PublicTokenInfo>(kTestToken, true), "app-session", "UTC", nullptr,
        data::ClientPlatformType::IOS, nullptr, dfpProvider, captchaProvider, nullptr, nullptr, nullptr);
    // Splices dfpSettings into the bootstrap data next to enabled CAPTCHA settings with site key
    // "site-e2e"; for the DECISIONING case the data holds dfp_protected_auth_enabled true and
    // dfp_protected_auth_mode "DECISIONING".
    api_.enqueue("GET", kE2eBootstrapPath,
                 FakeAnswer(200, R"({"data":{"status_code":200,"request_id":"b",)" + dfpSettings +
                                     R"(,"captcha_settings":{"enabled":true,"siteKey":"site-e2e"}}})"));
    auto client = std::make_shared<TestNetworkingClient>(configuration, createVornikDispatchers(), sessionManager_,
                                                         noBackoffWaits());
    // The bootstrap must succeed; it also initialises the CAPTCHA provider with the site key,
    // which the next check confirms.
    EXPECT_TRUE(runBlocking(ioDispatcher(), client->refreshBootStrapData(), kE2eTimeout).isSuccess());
    EXPECT_TRUE(captchaProvider->isConfigured());
    return client;
  }

  // Sends the marked request {"user":"a"}; answers the bodies that reached the API.
  std::vector<nlohmann::json> sendProtected(TestNetworkingClient& client) {
    // The DFPPAEnabled marker makes this a protected request, whose body gains the telemetry id
    // and CAPTCHA token fields; the result is decoded as an Int32.
    auto login = client.apiFactory().create(
        networking::ApiOperation("POST", "v1/login", {std::make_shared<DFPPAEnabled>()}),
        serialization::Int32Serializer::instance());
    // A factory rather than a single call, so the client can send the request again, as the
    // captcha-required test needs.
    std::function<asio::awaitable<data::VornikDataResponse<std::int32_t>>()> call = [login] {
      return login({}, networking::TextContent(R"({"user":"a"})", "application/json"));
    };
    // The enqueued answer is {"data":1}, so the decoded result is 1.
    EXPECT_EQ(runBlocking(ioDispatcher(), client.request<std::int32_t>(call), kE2eTimeout), 1);
    std::vector<nlohmann::json> bodies;
    // Collects every login body the API received, including bodies from earlier cases in the same
    // test, which is why callers read the last one.
    for (const auto& request : api_.requests()) {
      if (request.path == "/v1/login") bodies.push_back(nlohmann::json::parse(request.body));
    }
    return bodies;
  }

  // The telemetry ids that the reference service handed out, in order.
  std::vector<std::string> issuedIds() const {
    std::vector<std::string> ids;
    for (const auto& submission : telemetry_.submissions()) {
      // Submissions without a telemetry id are skipped.
      if (!submission.telemetryId.empty()) ids.push_back(submission.telemetryId);
    }
    return ids;
  }

  vornik::testing::TemporaryApplicationContainer container_;
  vornik::testing::FakeAuthApi api_;
  vornik::testing::ReferenceTelemetryService telemetry_;
  std::shared_ptr<vornik::testing::SimulatedRecaptchaService> recaptcha_ =
      std::make_shared<vornik::testing::SimulatedRecaptchaService>();
  vornik::testing::ScopedRecaptchaBackend backend_{recaptcha_};
  native::VornikCAPTCHAProvider& captchaNative_ = lastingE2eCaptchaProvider();
  std::shared_ptr<RecordingSessionManager> sessionManager_ = std::make_shared<RecordingSessionManager>();
};

TEST_F(ProtectedRequestTest, MarkedRequestCarriesWhatEachModeAsksFor) {
  // Each case pairs a bootstrap mode with the fields the login body must carry.
  const struct {
    const char* name;
    std::string settings;
    bool telemetryId;
    bool captchaToken;
  } cases[] = {
      {"disabled: a CAPTCHA token only", R"("dfp_protected_auth_enabled":false)", false, true},
      {"OBSERVATION: a telemetry id, then a token",
       R"("dfp_protected_auth_enabled":true,"dfp_protected_auth_mode":"OBSERVATION")", true, true},
      {"DECISIONING: a telemetry id only",
       R"("dfp_protected_auth_enabled":true,"dfp_protected_auth_mode":"DECISIONING")", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = bootstrappedClient(c.settings);
    // One 200 answer for this case's login.
    api_.enqueue("POST", "/v1/login", FakeAnswer(200, R"({"data":1})"));
    const auto before = api_.requests().size();
    const std::vector<nlohmann::json> bodies = sendProtected(*client);
    ASSERT_FALSE(bodies.empty());
    // Exactly one new request reached the API, so these modes sent no repeat.
    ASSERT_EQ(api_.requests().size(), before + 1);
    const nlohmann::json& body = bodies.back();
    EXPECT_EQ(body["user"], "a");
    if (c.telemetryId) {
      ASSERT_TRUE(body.contains("dfp_telemetry_id"));
      EXPECT_EQ(body["dfp_telemetry_id"], issuedIds().back());
      // A telemetry id is 36 characters long.
      EXPECT_EQ(body["dfp_telemetry_id"].get<std::string>().size(), 36u);
    } else {
      EXPECT_FALSE(body.contains("dfp_telemetry_id"));
    }
    if (c.captchaToken) {
      ASSERT_TRUE(body.contains("captcha_token"));
      // The token must start with "rc-token-site-e2e-", which carries the bootstrap's site key.
      EXPECT_EQ(body["captcha_token"].get<std::string>().rfind("rc-token-site-e2e-", 0), 0u);
    } else {
      EXPECT_FALSE(body.contains("captcha_token"));
    }
    if (c.telemetryId && c.captchaToken) {
      // nlohmann::json sorts object keys, so equal dumps mean the body holds exactly these three
      // fields and no others.
      EXPECT_EQ(body.dump(), nlohmann::json::object({{"user", "a"},
                                                     {"dfp_telemetry_id", body["dfp_telemetry_id"]},
                                                     {"captcha_token", body["captcha_token"]}})
                                 .dump());
    }
  }
  // Every run reached the service signed and sealed.
  for (const auto& submission : telemetry_.submissions()) EXPECT_TRUE(submission.envelope) << submission.error;
}

TEST_F(ProtectedRequestTest, CaptchaRequiredRepeatDrawsANewTelemetryId) {
  // DECISIONING mode, so the first attempt carries a telemetry id and no CAPTCHA token.
  auto client = bootstrappedClient(R"("dfp_protected_auth_enabled":true,"dfp_protected_auth_mode":"DECISIONING")");
  // The first login is answered 403 with error_type captcha_required, and the second with 200.
  api_.enqueue("POST", "/v1/login",
               FakeAnswer(403, R"({"status_code":403,"request_id":"r1","error_message":"solve it",)"
                               R"("error_type":"captcha_required","error_url":"https://errors.example/captcha"})"));
  api_.enqueue("POST", "/v1/login", FakeAnswer(200, R"({"data":1})"));
  const std::vector<nlohmann::json> bodies = sendProtected(*client);
  // The client repeated the login once after the captcha_required answer.
  ASSERT_EQ(bodies.size(), 2u);
  const std::vector<std::string> ids = issuedIds();
  // Each attempt triggered its own telemetry run, so two ids were issued and the repeat does not
  // reuse the first.
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(bodies[0]["dfp_telemetry_id"], ids[0]);
  EXPECT_FALSE(bodies[0].contains("captcha_token"));
  EXPECT_EQ(bodies[1]["dfp_telemetry_id"], ids[1]);
  EXPECT_NE(ids[0], ids[1]);
  // The repeat adds a CAPTCHA token even though the first DECISIONING attempt carried none.
  EXPECT_EQ(bodies[1]["captcha_token"], "rc-token-site-e2e-1");
}

}  // namespace
}  // namespace vornik::sdk::dfp
