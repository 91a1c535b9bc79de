/*
 * Four threads make forty requests through the client's middleware on the I/O dispatcher while the
 * session updater refreshes and re-arms itself. The updater is scripted with twenty expiries that
 * already lie in the past. The test checks that every request answers, that the middleware saw
 * each success, and that the updater reaches the refresh after its script runs out.
 */
#include <gtest/gtest.h>

#include <thread>

#include "vornik/shared/common/networking/VornikNetworkingClient_test_support.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"

namespace vornik::sdk::networking {
namespace {

using namespace testsupport;
using Clock = std::chrono::system_clock;

// Requests run without the client's mutex while the session updater re-arms itself.
TEST(VornikNetworkingClientConcurrencyTest, RequestsWhileTheUpdaterReArms) {
  trustTestAuthority();
  testing::FakeAuthApi api;
  api.respond("GET", "/v1/n", [](const testing::RecordedRequest&) { return testing::FakeAnswer(200, R"({"data":1})"); });
  // The token is a test token, so the base URL uses the test domain, which here is the fake API's
  // address.
  auto client = std::make_shared<TestNetworkingClient>(configurationFor(hostOf(api), "live.invalid", true),
                                                       createVornikDispatchers(),
                                                       std::make_shared<RecordingSessionManager>(), noBackoffWaits());
  constexpr int kRearms = 20;
  std::deque<TestNetworkingClient::Outcome> past;
  // Each scripted refresh answers an expiry one second ago, so sessionUpdateDelay gives 0 and the
  // updater re-arms without waiting for the heartbeat.
  for (int i = 0; i < kRearms; ++i) past.push_back([] { return Clock::now() - std::chrono::seconds(1); });
  client->addOutcomes(std::move(past));

  auto call = client->apiFactory().create(ApiOperation("GET", "v1/n"), serialization::Int32Serializer::instance());
  std::function<asio::awaitable<data::VornikDataResponse<std::int32_t>>()> block = [call] { return call(); };
  client->startSessionUpdateJob(0);
  std::vector<std::thread> callers;
  std::atomic<int> answered{0};
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        // Every call returns 1, decoded from the fake API's {"data":1} body, so 4 threads × 10
        // calls should add up to 40.
        answered += platform::async::runBlocking(platform::dispatch::ioDispatcher(), client->request<std::int32_t>(block),
                                                 std::chrono::milliseconds(30000));
      }
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(answered, 40);
  // kRearms + 1 refreshes are expected: the twenty scripted outcomes, then one more that finds the
  // script empty and answers an expiry an hour ahead.
  EXPECT_TRUE(client->waitForRefreshes(kRearms + 1, std::chrono::milliseconds(30000)));
  EXPECT_EQ(client->recordingMiddleware->successes, 40);
}

}  // namespace
}  // namespace vornik::sdk::networking
