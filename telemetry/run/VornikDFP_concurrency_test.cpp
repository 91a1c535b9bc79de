#include "vornik/telemetry/run/VornikDFP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <numeric>
#include <optional>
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

// A web view whose engine stalls: the page never loads (no script ever answers), or the first
// main script never answers while every later one does. Stalled completions are held, as an
// engine that is still busy holds them.
class StalledWebView final : public platform::webkit::WebView {
 public:
  enum class Stall { pageLoad, firstMainScript };
  explicit StalledWebView(Stall stall) : stall_(stall) {}

  std::optional<std::string> userAgent() const override { return "StalledAgent/1.0"; }
  void loadHTMLString(const std::string&, const std::optional<std::string>&) override {}
  void evaluateJavaScript(const std::string&, platform::webkit::ScriptCompletion completion) override {
    if (stall_ == Stall::pageLoad) {
      held_.push_back(std::move(completion));
      return;
    }
    platform::dispatch::mainDispatcher().post(
        [completion] { completion({platform::webkit::ScriptValue::number(7), std::nullopt}); });
  }
  void callAsyncJavaScript(const std::string&, platform::webkit::ScriptCompletion completion) override {
    if (stall_ == Stall::pageLoad || mainScripts_++ == 0) {
      held_.push_back(std::move(completion));
      return;
    }
    platform::dispatch::mainDispatcher().post(
        [completion] { completion({platform::webkit::ScriptValue::string("answered"), std::nullopt}); });
  }

 private:
  const Stall stall_;
  // Main dispatcher only.
  int mainScripts_ = 0;
  std::vector<platform::webkit::ScriptCompletion> held_;
};

// Each caller's answer, and the order in which callers were answered.
struct Answers {
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::promise<std::string>> texts;
};

TEST_F(VornikDFPQueueTest, AStalledWebEngineEndsEachRunWithItsOwnAnswer) {
  const struct {
    const char* name;
    StalledWebView::Stall stall;
    int calls;
  } kCases[] = {
      {/*name=*/"page never loads, 2 calls", /*stall=*/StalledWebView::Stall::pageLoad, /*calls=*/2},
      {/*name=*/"page never loads, 3 calls", /*stall=*/StalledWebView::Stall::pageLoad, /*calls=*/3},
      {/*name=*/"first main script never answers, 2 calls", /*stall=*/StalledWebView::Stall::firstMainScript, /*calls=*/2},
      {/*name=*/"first main script never answers, 3 calls", /*stall=*/StalledWebView::Stall::firstMainScript, /*calls=*/3},
  };
  const test::ScopedWebEnginePhaseLimit limit(std::chrono::milliseconds(300));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ReferenceTelemetryService service;
    platform::webkit::setWebEngine(std::make_shared<test::OneViewEngine<StalledWebView, StalledWebView::Stall>>(c.stall));
    VornikDFP dfp;
    Answers answers;
    answers.texts.resize(static_cast<std::size_t>(c.calls));
    // Each call's run sends its own token, which tells the runs' envelopes apart.
    for (int caller = 0; caller < c.calls; ++caller) {
      dfp.configureWithPublicToken("caller-" + std::to_string(caller), service.submitUrl());
      dfp.getTelemetryID([&answers, caller](const std::string& text) {
        const std::lock_guard lock(answers.mutex);
        answers.order.push_back(caller);
        answers.texts[static_cast<std::size_t>(caller)].set_value(text);
      });
    }
    std::vector<std::string> received;
    for (auto& text : answers.texts) {
      auto future = text.get_future();
      ASSERT_EQ(future.wait_for(kTelemetryIDTimeLimit), std::future_status::ready) << "a caller got no answer";
      received.push_back(future.get());
    }

    const auto submissions = service.submissions();
    ASSERT_EQ(submissions.size(), static_cast<std::size_t>(c.calls));  // one envelope per run
    for (const auto& submission : submissions) {
      ASSERT_TRUE(submission.envelope) << submission.error;
      const std::string token = test::findField(*submission.envelope, "projectPublicKey").value().valueText();
      const int caller = std::stoi(token.substr(std::string("caller-").size()));
      EXPECT_EQ(received[static_cast<std::size_t>(caller)], submission.telemetryId) << token;
      // The run whose engine stalled goes on without the missing answer.
      if (caller == 0) {
        EXPECT_FALSE(test::findField(*submission.envelope, "jsResult")) << token;
      }
      EXPECT_EQ(test::findField(*submission.envelope, "ua").value().valueText(), "StalledAgent/1.0");
    }
    const std::lock_guard lock(answers.mutex);
    std::vector<int> inOrder(static_cast<std::size_t>(c.calls));
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(answers.order, inOrder);
  }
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
