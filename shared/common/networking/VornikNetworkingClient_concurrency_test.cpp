#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "vornik/shared/common/networking/VornikNetworkingClient_test_support.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"

namespace vornik::sdk::networking {
namespace {

using namespace testsupport;
using Clock = std::chrono::system_clock;

// Requests run without the client's mutex while the session updater re-arms itself. The overlap
// is forced: the first refresh waits until every caller has a request at the server, and those
// requests are answered only after the updater has refreshed and re-armed several times more.
TEST(VornikNetworkingClientConcurrencyTest, RequestsWhileTheUpdaterReArms) {
  trustTestAuthority();
  constexpr int kCallers = 4, kRequestsEach = 10, kRearms = 20, kRefreshesWhileHeld = 6;
  testing::FakeAuthApi api;
  std::latch atServer(kCallers);
  std::shared_ptr<TestNetworkingClient> client;
  std::atomic<int> arrived{0};
  api.respond("GET", "/v1/n", [&](const testing::RecordedRequest&) {
    if (arrived++ < kCallers) {
      atServer.count_down();
      client->waitForRefreshes(kRefreshesWhileHeld, std::chrono::milliseconds(30000));
    }
    return testing::FakeAnswer(200, R"({"data":1})");
  });
  VornikNetworkingClient::Options options = noBackoffWaits();
  options.reArmFloor = std::chrono::milliseconds(0);
  client = std::make_shared<TestNetworkingClient>(configurationFor(hostOf(api), "live.invalid", true),
                                                  createVornikDispatchers(), std::make_shared<RecordingSessionManager>(),
                                                  options);
  std::deque<TestNetworkingClient::Outcome> past;
  past.push_back([&] {
    atServer.wait();
    return Clock::now() - std::chrono::seconds(1);
  });
  for (int i = 1; i < kRearms; ++i) past.push_back([] { return Clock::now() - std::chrono::seconds(1); });
  client->addOutcomes(std::move(past));

  auto call = client->apiFactory().create(ApiOperation("GET", "v1/n"), serialization::Int32Serializer::instance());
  std::function<asio::awaitable<data::VornikDataResponse<std::int32_t>>()> block = [call] { return call(); };
  client->startSessionUpdateJob(0);
  std::vector<std::thread> callers;
  std::atomic<int> answered{0};
  for (int t = 0; t < kCallers; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < kRequestsEach; ++i) {
        answered += platform::async::runBlocking(platform::dispatch::ioDispatcher(), client->request<std::int32_t>(block),
                                                 std::chrono::milliseconds(30000));
      }
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(answered, kCallers * kRequestsEach);
  EXPECT_TRUE(client->waitForRefreshes(kRearms + 1, std::chrono::milliseconds(30000)));
  EXPECT_EQ(client->recordingMiddleware->successes, kCallers * kRequestsEach);
}

}  // namespace
}  // namespace vornik::sdk::networking
