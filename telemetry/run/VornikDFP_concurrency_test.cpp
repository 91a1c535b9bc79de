#include "vornik/telemetry/run/VornikDFP.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vornik/platform/net/HttpEngine.h"
#include "vornik/platform/webkit/WebView.h"
#include "vornik/telemetry/run/CompletionQueue.h"
#include "vornik/telemetry/run/TelemetryTestSupport.h"
#include "vornik/testing/ReferenceTelemetryService.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::dfp {
namespace {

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
  // The first answer goes to the first block, the second to the second.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], std::make_pair(1, submissions[0].telemetryId));
  EXPECT_EQ(answers[1], std::make_pair(2, submissions[1].telemetryId));
  EXPECT_NE(answers[0].second, answers[1].second);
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

TEST(CompletionQueueTest, ResultsGoToTheOldestBlockAndAreDroppedWithoutOne) {
  const auto before = waitingCompletionCount();
  ASSERT_EQ(before, 0u);  // every run of the other tests has answered
  deliverResult("dropped");
  std::vector<std::string> first, second;
  enqueueCompletion([&](const std::string& text) { first.push_back(text); });
  enqueueCompletion([&](const std::string& text) { second.push_back(text); });
  std::thread deliverer([] { deliverResult("a"); });
  deliverer.join();
  deliverResult("b");
  deliverResult("c");
  EXPECT_EQ(first, std::vector<std::string>{"a"});
  EXPECT_EQ(second, std::vector<std::string>{"b"});
  EXPECT_EQ(waitingCompletionCount(), 0u);
}

}  // namespace
}  // namespace vornik::dfp
