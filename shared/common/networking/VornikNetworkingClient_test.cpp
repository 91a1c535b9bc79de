/*
 * Tests the networking client in three ways: against a local HTTPS fake API that the process
 * trusts through a test CA, against a fake transport that fails chosen requests, and through a
 * child process. They cover the base URL chosen by token kind, encoding of the token in the path,
 * and how bootstrap takes over the DFP configuration and CAPTCHA key. They also cover bootstrap
 * retry counts, routing of host requests through the middleware, the clamping in
 * sessionUpdateDelay, and re-arming of the session updater. The last group covers revocation after
 * unrecoverable failures, cancellation of a waiting updater, and that requests load no web engine
 * libraries.
 */
#include "vornik/shared/common/networking/VornikNetworkingClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "vornik/platform/foundation/Base64.h"
#include "vornik/shared/common/data/PublicTokenInfo.h"
#include "vornik/shared/common/dfp/DFPProviders.h"
#include "vornik/shared/common/networking/VornikNetworkingClient_test_support.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/testing/ChildProcess.h"
#include "vornik/testing/FakeHttpTransport.h"

namespace vornik::sdk::networking {
namespace {

using namespace testsupport;
using platform::async::runBlocking;
using platform::dispatch::ioDispatcher;
using std::chrono::milliseconds;
using testing::FakeAnswer;
using testing::FakeAuthApi;
using Clock = std::chrono::system_clock;

// Bounds that only a hang reaches: a correct run ends far sooner, also on a loaded machine.
constexpr milliseconds kSafetyNet{60000};

// The fake API matches this exact path, so every bootstrap answer must be enqueued under it.
const std::string kBootstrapPath = "/sdk/v1/projects/bootstrap/" + kTestToken;

class VornikNetworkingClientTest : public ::testing::Test {
 protected:
  // Trust is process-wide, so setting it once for the whole suite covers every test.
  static void SetUpTestSuite() { trustTestAuthority(); }

  std::shared_ptr<TestNetworkingClient> makeClient(
      std::shared_ptr<const data::VornikClientConfigurationInternal> configuration = nullptr,
      VornikNetworkingClient::Options options = noBackoffWaits()) {
    // By default the test domain points at the fake API and the token is a test token, so requests
    // reach the fake server. The CAPTCHA fake is passed in so bootstrap can record the site keys
    // it initialises.
    if (!configuration) configuration = configurationFor(hostOf(api), "live.invalid", true, kTestToken, captcha);
    return std::make_shared<TestNetworkingClient>(configuration, createVornikDispatchers(), sessionManager,
                                                  std::move(options));
  }

  Result<data::BootstrapResponse> refresh(VornikNetworkingClient& client) {
    // Blocks on the I/O dispatcher for at most 30 s. Failures come back inside the Result rather
    // than being thrown.
    return runBlocking(ioDispatcher(), client.refreshBootStrapData(), milliseconds(30000));
  }

  FakeAuthApi api;
  std::shared_ptr<RecordingSessionManager> sessionManager = std::make_shared<RecordingSessionManager>();
  std::shared_ptr<FakeCaptchaProvider> captcha = std::make_shared<FakeCaptchaProvider>();
};

// Polls a state that background tasks reach; bounded so that a fault fails instead of hanging.
bool waitUntil(const std::function<bool()>& reached) {
  const auto deadline = std::chrono::steady_clock::now() + kSafetyNet;
  while (!reached()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// Wraps a payload in the {"data": ...} envelope that the client unwraps.
std::string envelope(const std::string& settings) { return R"({"data":)" + settings + "}"; }

TEST_F(VornikNetworkingClientTest, BaseUrlFollowsTheTokenKind) {
  api.enqueue("GET", kBootstrapPath, FakeAnswer(200, envelope(R"({"status_code":200,"request_id":"a"})")));
  api.enqueue("GET", kBootstrapPath, FakeAnswer(200, envelope(R"({"status_code":200,"request_id":"b"})")));
  // Each client reaches the fake API only through the domain that matches its token kind. The
  // answers "a" then "b" arrive in enqueue order, so each client got its own answer.
  auto testClient = makeClient(configurationFor(hostOf(api), "live.invalid", /*isTestToken=*/true));
  auto liveClient = makeClient(configurationFor("test.invalid", hostOf(api), /*isTestToken=*/false));
  EXPECT_EQ(testClient->apiFactory().baseUrl(), "https://" + hostOf(api) + "/");
  EXPECT_EQ(refresh(*testClient).getOrThrow().requestId(), "a");
  EXPECT_EQ(refresh(*liveClient).getOrThrow().requestId(), "b");
  EXPECT_EQ(api.requests().at(0).path, kBootstrapPath);
}

TEST_F(VornikNetworkingClientTest, TokenIsPercentEncodedInThePath) {
  const std::string token = "odd token?x/y";
  // The fake server records the path after decoding it, so the raw token text is what it sees.
  api.enqueue("GET", "/sdk/v1/projects/bootstrap/odd token?x/y",
              FakeAnswer(200, envelope(R"({"status_code":200,"request_id":"r"})")));
  auto client = makeClient(configurationFor(hostOf(api), "live.invalid", true, token));
  EXPECT_TRUE(refresh(*client).isSuccess());
  const auto request = api.requests().at(0);
  EXPECT_EQ(request.path, "/sdk/v1/projects/bootstrap/odd token?x/y");  // decoded by the server
  // The query is empty, which shows that '?' in the token was encoded and did not start a query.
  EXPECT_EQ(request.query, "");
  // Space becomes %20 and '?' becomes %3F, while '/' stays as it is.
  EXPECT_EQ(encodeUrlPath(token), "odd%20token%3Fx/y");
}

TEST_F(VornikNetworkingClientTest, BootstrapTakesOverTheDfpConfigurationAndCaptchaKey) {
  const struct {
    const char* name;
    std::string settings;
    data::DFPConfiguration expected;
    std::vector<std::string> siteKeys;
  } cases[] = {
      {"absent mode gives OBSERVATION",
       R"({"status_code":200,"request_id":"r","dfp_protected_auth_enabled":true,"captcha_settings":{"siteKey":"k1"}})",
       data::DFPConfiguration(true, data::DFPProtectedAuthMode::OBSERVATION), {"k1"}},
      {"null mode gives OBSERVATION, blank key is skipped",
       R"({"status_code":200,"request_id":"r","dfp_protected_auth_mode":null,"captcha_settings":{"enabled":true,"siteKey":"  "}})",
       data::DFPConfiguration(false, data::DFPProtectedAuthMode::OBSERVATION), {}},
      {"decisioning; a key with CAPTCHA disabled still initialises",
       R"({"status_code":200,"request_id":"r","dfp_protected_auth_enabled":true,"dfp_protected_auth_mode":"DECISIONING","captcha_settings":{"enabled":false,"siteKey":"k2"}})",
       data::DFPConfiguration(true, data::DFPProtectedAuthMode::DECISIONING), {"k2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The provider is shared by the fixture, so keys from the previous case are cleared first.
    captcha->siteKeys.clear();
    api.enqueue("GET", kBootstrapPath, FakeAnswer(200, envelope(c.settings)));
    auto client = makeClient();
    // Before any bootstrap, a new client reports DFP disabled with mode OBSERVATION.
    EXPECT_EQ(client->dfpConfiguration(), data::DFPConfiguration(false, data::DFPProtectedAuthMode::OBSERVATION));
    EXPECT_TRUE(refresh(*client).isSuccess());
    EXPECT_EQ(client->dfpConfiguration(), c.expected);
    EXPECT_EQ(captcha->siteKeys, c.siteKeys);
  }
}

// Four 5xx answers, 500 to 503, are queued. Bootstrap retry makes exactly four attempts, and the
// failure it reports carries the last answer, 503.
TEST_F(VornikNetworkingClientTest, FailingBootstrapIsTriedFourTimes) {
  for (int i = 0; i < 4; ++i) api.enqueue("GET", kBootstrapPath, FakeAnswer(500 + i, "{}"));
  auto client = makeClient();
  const auto result = refresh(*client);
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(api.requestCount(), 4u);
  try {
    std::rethrow_exception(result.exceptionOrNull());
  } catch (const ResponseException& e) {
    EXPECT_EQ(e.response().status, 503);  // the fourth failure
  }
  // A failed bootstrap leaves the DFP configuration at its default.
  EXPECT_EQ(client->dfpConfiguration(), data::DFPConfiguration(false, data::DFPProtectedAuthMode::OBSERVATION));
  EXPECT_EQ(client->recordingMiddleware->errors, 0);  // the bootstrap bypasses the middleware
}

// Fault injection through the transport seam: no server, the k-th request fails.
TEST_F(VornikNetworkingClientTest, TransportFailuresAreRetriedOrReportedAsNetworkErrors) {
  // The fake transport answers bootstrap URLs with settings that enable DFP but give no mode. Any
  // other URL gets {"data":7}.
  auto transport = std::make_shared<testing::FakeHttpTransport>([](const platform::net::HttpRequest& request) {
    const std::string body = request.url.find("bootstrap") != std::string::npos
                                 ? envelope(R"({"status_code":200,"request_id":"r","dfp_protected_auth_enabled":true})")
                                 : std::string(R"({"data":7})");
    return platform::net::HttpResponse(200, {{"Content-Type", "application/json"}},
                                       std::vector<std::uint8_t>(body.begin(), body.end()));
  });
  // Requests 1, 2 and 4 fail at the connection. Requests 1 and 2 are bootstrap attempts, and
  // request 4 is the first host request.
  transport->failRequest(1, testing::FakeHttpTransport::connectionFailure());
  transport->failRequest(2, testing::FakeHttpTransport::connectionFailure());
  transport->failRequest(4, testing::FakeHttpTransport::connectionFailure());
  VornikNetworkingClient::Options options = noBackoffWaits();
  options.transport = transport;
  auto client = makeClient(configurationFor("test.invalid", "live.invalid", true, kTestToken, captcha), options);

  // The bootstrap fetch retries: two transport failures, then the answer.
  ASSERT_TRUE(refresh(*client).isSuccess());
  // Two failed bootstrap attempts plus one success make three requests.
  EXPECT_EQ(transport->requests().size(), 3u);
  EXPECT_EQ(transport->requests().at(0).url, "https://test.invalid" + kBootstrapPath);
  // Enabled but with no mode gives true with OBSERVATION.
  EXPECT_EQ(client->dfpConfiguration(), data::DFPConfiguration(true, data::DFPProtectedAuthMode::OBSERVATION));

  // A host request is not retried: the transport failure becomes VornikNetworkError with it as cause.
  auto echo = client->apiFactory().create(ApiOperation("POST", "v1/echo"), serialization::Int32Serializer::instance());
  std::function<asio::awaitable<data::VornikDataResponse<std::int32_t>>()> call = [echo] { return echo(); };
  try {
    runBlocking(ioDispatcher(), client->request<std::int32_t>(call));
    ADD_FAILURE() << "the request did not fail";
  } catch (const data::VornikNetworkError& error) {
    EXPECT_EQ(error.message(), "Unknown error occurred");
    EXPECT_THROW(std::rethrow_exception(error.cause()), platform::net::HttpTransportError);
  }
  // The fifth request reaches the transport and answers 7.
  EXPECT_EQ(runBlocking(ioDispatcher(), client->request<std::int32_t>(call)), 7);
  // Five requests in all, so the failed host request was sent once and not retried.
  EXPECT_EQ(transport->requests().size(), 5u);
  // Transport failures never reach the middleware's onError, which only saw no response at all
  // here.
  EXPECT_EQ(client->recordingMiddleware->errors, 0);
}

TEST_F(VornikNetworkingClientTest, RequestsGoThroughTheMiddleware) {
  auto client = makeClient();
  auto echo = client->apiFactory().create(ApiOperation("POST", "v1/echo"), serialization::Int32Serializer::instance());
  api.enqueue("POST", "/v1/echo", FakeAnswer(200, R"({"data":7})"));
  // The 404 answer passes through the middleware's onError, and the ClientRequestException that it
  // returns is raised.
  api.enqueue("POST", "/v1/echo", FakeAnswer(404, R"({"status_code":404})"));
  std::function<asio::awaitable<data::VornikDataResponse<std::int32_t>>()> call = [echo] { return echo(); };
  EXPECT_EQ(runBlocking(ioDispatcher(), client->request<std::int32_t>(call)), 7);
  EXPECT_THROW(runBlocking(ioDispatcher(), client->request<std::int32_t>(call)), ClientRequestException);
  EXPECT_EQ(client->recordingMiddleware->successes, 1);
  EXPECT_EQ(client->recordingMiddleware->errors, 1);
  // The header is Basic base64(token + ":" + session token), with the session token taken from
  // RecordingSessionManager.
  EXPECT_EQ(api.requests().at(0).header("Authorization"),
            "Basic " + platform::base64Encode(kTestToken + ":session-token"));
}

// Worked values: 10 minutes is 600000 ms, which is clamped to 180000. 30 s gives 30000. 1999 µs
// truncates to 1 ms. Past expiries give 0. The extreme time points saturate to the bounds and do
// not overflow.
TEST(SessionUpdateDelayTest, ClampsToTheHeartbeat) {
  const Clock::time_point now = Clock::now();
  const struct {
    const char* name;
    Clock::time_point expiry;
    std::int64_t expected;
  } cases[] = {
      {"10 minutes ahead", now + std::chrono::minutes(10), 180000},
      {"30 s ahead", now + std::chrono::seconds(30), 30000},
      {"1.9999 ms ahead truncates", now + std::chrono::microseconds(1999), 1},
      {"in the past", now - std::chrono::seconds(5), 0},
      {"end of time", Clock::time_point::max(), 180000},
      {"start of time", Clock::time_point::min(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(sessionUpdateDelay(c.expiry, now), c.expected) << c.name;
}

TEST_F(VornikNetworkingClientTest, UpdaterReArmsWithTheComputedDelay) {
  VornikNetworkingClient::Options options = noBackoffWaits();
  // A zero floor lets past expiries re-arm immediately.
  options.reArmFloor = milliseconds(0);
  auto client = makeClient(nullptr, options);
  // Two expiries in the past re-arm at once; the third is an hour away and leaves it waiting.
  client->addOutcomes({[] { return Clock::now() - std::chrono::seconds(1); },
                       [] { return Clock::now() - std::chrono::seconds(1); }});
  client->startSessionUpdateJob(0);
  // The third refresh finds the script empty. It answers an expiry an hour ahead, so the delay
  // clamps to 180000 and the updater stays waiting.
  ASSERT_TRUE(client->waitForRefreshes(3, kSafetyNet));
  EXPECT_EQ(sessionManager->revokes, 0);
}

TEST_F(VornikNetworkingClientTest, PastExpiriesReArmNoSoonerThanTheFloor) {
  // The default floor is 5000 ms.
  EXPECT_EQ(VornikNetworkingClient::Options().reArmFloor, milliseconds(5000));
  VornikNetworkingClient::Options options = noBackoffWaits();
  options.reArmFloor = milliseconds(100);
  auto client = makeClient(nullptr, options);
  // Every refresh answers an expiry that has passed already.
  client->addOutcomes(std::deque<TestNetworkingClient::Outcome>(4, [] { return Clock::now() - std::chrono::hours(1); }));
  const auto started = std::chrono::steady_clock::now();
  client->startSessionUpdateJob(0);
  ASSERT_TRUE(client->waitForRefreshes(4, kSafetyNet));
  // Three re-arms, each of which waited at least the floor (a timer never ends early).
  EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(300));
}

TEST_F(VornikNetworkingClientTest, UnrecoverableRefreshFailureRevokesOnce) {
  const struct {
    const char* errorType;
    int revokes;
  } cases[] = {{"session_not_found", 1}, {"unauthorized_credentials", 1}, {"rate_limited", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errorType);
    sessionManager->revokes = 0;
    auto client = makeClient();
    std::deque<TestNetworkingClient::Outcome> failures;
    // The refresh retry makes four attempts, so four failures exhaust it.
    for (int i = 0; i < 4; ++i) {
      failures.push_back([type = std::string(c.errorType)]() -> Clock::time_point {
        throw data::VornikAPIError(401, "r", "m", type, "u");
      });
    }
    client->addOutcomes(std::move(failures));
    client->startSessionUpdateJob(0);
    ASSERT_TRUE(client->waitForRefreshes(4, kSafetyNet));
    // The updater clears its job after the failure and does not re-arm.
    ASSERT_TRUE(waitUntil([&] { return !client->sessionUpdateJob(); }));
    EXPECT_EQ(sessionManager->revokes, c.revokes);
    // Exactly four refreshes took place, showing that the updater did not re-arm after giving up.
    EXPECT_EQ(client->refreshCount(), 4);
  }
}

TEST_F(VornikNetworkingClientTest, NewArmingCancelsAWaitingUpdater) {
  auto client = makeClient();
  // 3600000 ms is one hour, so this updater stays in its wait.
  client->startSessionUpdateJob(3600000);
  // Arming runs in the client's scope: wait until the first updater is in place.
  ASSERT_TRUE(waitUntil([&] { return client->sessionUpdateJob().has_value(); }));
  // A snapshot of the waiting job, taken before a new arming replaces it.
  const std::optional<platform::async::Job> waiting = client->sessionUpdateJob();
  client->startSessionUpdateJob(0);
  ASSERT_TRUE(client->waitForRefreshes(1, kSafetyNet));
  EXPECT_TRUE(waiting->waitForCompletion(kSafetyNet));
  // The second arming cancelled the first updater while it was waiting.
  EXPECT_TRUE(waiting->isCancelled());
}

// GTK and WebKit are loaded with the first web view or browser window: a program that checks a
// token and makes requests maps neither (in a child: the process must be fresh).
TEST_F(VornikNetworkingClientTest, TokenCheckAndRequestLoadNoWebEngine) {
  // In the child process, the test performs a token check and a bootstrap request, then prints
  // every mapped file path.
  if (std::getenv("VORNIK_LIST_MAPPED_FILES") != nullptr) {
    EXPECT_TRUE(data::getPublicTokenInfo(kTestToken).isTestToken());
    api.enqueue("GET", kBootstrapPath, FakeAnswer(200, envelope(R"({"status_code":200,"request_id":"r"})")));
    auto client = makeClient();
    ASSERT_TRUE(refresh(*client).isSuccess());
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);) {
      // Each line of /proc/self/maps that maps a file holds its path from the first '/' onward.
      if (const auto slash = line.find('/'); slash != std::string::npos) files.insert(line.substr(slash));
    }
    for (const auto& file : files) std::printf("mapped %s\n", file.c_str());
    return;
  }
  // Re-runs this test binary, filtered to this test, with the variable set. A single shard keeps
  // sharding from skipping the filtered test.
  const auto result = vornik::testing::runProcess(
      "/proc/self/exe", {"--gtest_filter=VornikNetworkingClientTest.TokenCheckAndRequestLoadNoWebEngine"},
      {"VORNIK_LIST_MAPPED_FILES=1", "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"});
  ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
  // Finding libcurl shows that the listing includes the library the request actually loaded.
  EXPECT_NE(result.output.find("libcurl"), std::string::npos) << "the listing misses what the request used";
  for (const char* engine : {"libgtk-4", "libwebkitgtk-6", "libjavascriptcoregtk-6", "libVornikWebEngine"}) {
    EXPECT_EQ(result.output.find(engine), std::string::npos) << engine << " is mapped";
  }
}

}  // namespace
}  // namespace vornik::sdk::networking
