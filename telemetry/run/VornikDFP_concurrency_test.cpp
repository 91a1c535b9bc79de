#include "vornik/telemetry/run/VornikDFP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/platform/webkit/WebView.h"
#include "vornik/telemetry/run/CompletionQueue.h"
#include "vornik/telemetry/run/TelemetryTestSupport.h"
#include "vornik/testing/ReferenceTelemetryService.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::dfp {
namespace {

using vornik::testing::ReferenceTelemetryService;

// Not a timing assertion: only keeps a broken run from hanging the test.
constexpr auto kQueueTestSafetyNet = std::chrono::seconds(60);

class VornikDFPQueueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::net::HttpEngine::shared().setExtraCaFile(vornik::testing::TestCertificateAuthority::shared().caCertificateFile());
  }
  void SetUp() override {
    platform::webkit::setWebEngine(platform::webkit::noWebEngine());
    dfp_ = std::make_shared<VornikDFP>();
    dfp_->configureWithPublicToken(std::string("queue-test-token"), service_.submitUrl());
  }
  void TearDown() override { platform::webkit::setWebEngine(nullptr); }

  vornik::testing::TemporaryApplicationContainer container_;
  vornik::testing::ReferenceTelemetryService service_;
  std::shared_ptr<VornikDFP> dfp_;
};

TEST_F(VornikDFPQueueTest, CallsFromTwoThreadsGetTwoRunsAndAnswersInQueueOrder) {
  std::mutex mutex;
  std::vector<std::pair<int, std::string>> answers;
  std::promise<void> bothAnswered;
  const auto answer = [&](int block) {
    return [&, block](const std::string& text) {
      const std::lock_guard lock(mutex);
      answers.emplace_back(block, text);
      if (answers.size() == 2) bothAnswered.set_value();
    };
  };
  dfp_->getTelemetryID(answer(1));
  std::thread other([&] { dfp_->getTelemetryID(answer(2)); });
  other.join();
  bothAnswered.get_future().wait();

  const auto submissions = service_.submissions();
  ASSERT_EQ(submissions.size(), 2u);
  const std::lock_guard lock(mutex);
  // The first answer goes to the first block, the second to the second, whichever run's
  // submission came back first.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].first, 1);
  EXPECT_EQ(answers[1].first, 2);
  EXPECT_EQ((std::set<std::string>{answers[0].second, answers[1].second}),
            (std::set<std::string>{submissions[0].telemetryId, submissions[1].telemetryId}));
  EXPECT_NE(answers[0].second, answers[1].second);
}

TEST_F(VornikDFPQueueTest, ASubmissionHeldByTheServiceLeavesTheMainQueueFree) {
  service_.setBehaviour(ReferenceTelemetryService::Behaviour::silent);
  std::atomic<bool> answered{false};
  std::promise<std::pair<std::string, bool>> answer;
  dfp_->getTelemetryID([&](const std::string& text) {
    answered = true;
    answer.set_value({text, platform::dispatch::isMainThread()});
  });
  // The service now holds the submission until it stops.
  ASSERT_TRUE(service_.waitForRequests(1, kQueueTestSafetyNet));
  std::promise<bool> ranWhileHeld;
  platform::dispatch::mainDispatcher().post([&] { ranWhileHeld.set_value(!answered); });
  auto ran = ranWhileHeld.get_future();
  ASSERT_EQ(ran.wait_for(kQueueTestSafetyNet), std::future_status::ready);
  EXPECT_TRUE(ran.get()) << "the main queue waited for the submission";

  service_.stop();  // cuts the held answer short
  auto result = answer.get_future();
  ASSERT_EQ(result.wait_for(kQueueTestSafetyNet), std::future_status::ready);
  const auto [text, onMain] = result.get();
  EXPECT_EQ(text.size(), 36u);
  EXPECT_TRUE(onMain);
}

TEST_F(VornikDFPQueueTest, ABlockThatAsksAgainGetsASecondAnswer) {
  std::promise<std::string> second;
  dfp_->getTelemetryID([&](const std::string&) {
    // Called outside the queue's mutex: asking again from here must not block.
    dfp_->getTelemetryID([&](const std::string& text) { second.set_value(text); });
  });
  EXPECT_EQ(second.get_future().get().size(), 36u);
  EXPECT_EQ(service_.submissions().size(), 2u);
}

TEST(CompletionQueueTest, BlocksGetTheirOwnResultsInQueueOrderAndStrayResultsAreDropped) {
  const auto before = waitingCompletionCount();
  ASSERT_EQ(before, 0u);  // every run of the other tests has answered
  deliverResult(0, "dropped");  // no block has this ticket
  std::vector<std::string> calls;
  const auto first = enqueueCompletion([&](const std::string& text) { calls.push_back("first:" + text); });
  const auto second = enqueueCompletion([&](const std::string& text) { calls.push_back("second:" + text); });
  // The second result arrives first, on another thread: it waits for the first block's.
  std::thread deliverer([&] { deliverResult(second, "b"); });
  deliverer.join();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(waitingCompletionCount(), 2u);
  deliverResult(first, "a");
  deliverResult(first, "c");  // already answered
  EXPECT_EQ(calls, (std::vector<std::string>{"first:a", "second:b"}));
  EXPECT_EQ(waitingCompletionCount(), 0u);
}

}  // namespace
}  // namespace vornik::dfp
