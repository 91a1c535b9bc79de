/*
 * Drives CancellableWait through a fake callback API on a ManualDispatcher, so continuations run
 * only when the test calls runReady and each step can be observed in between. awaitTransfer starts
 * the wait, stores the Completion in a FakeTransfer, and returns an abort hook that counts its
 * calls. It then turns the wait's outcome into a string: a value, a CancellationException or
 * another failure. The tests cover a result delivered from outside the task, failures including a
 * null error, and cancellation before and after a result. They also cover a start function that
 * throws and results delivered inside start itself.
 */
#include "vornik/platform/async/CancellableWait.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "vornik/platform/async/TaskScope.h"
#include "vornik/platform/async/testing/ManualDispatcher.h"

namespace vornik::platform::async {
namespace {

using Completion = CancellableWait<std::unique_ptr<int>>::Completion;

// A stand-in for a callback API: it keeps the completion and counts aborts.
struct FakeTransfer {
  // Empty until start runs; the tests then call resume or fail on it.
  std::optional<Completion> completion;
  int aborts = 0;
  // Makes start throw before it stores the completion or returns a hook.
  bool throwOnStart = false;
};

asio::awaitable<void> awaitTransfer(FakeTransfer& transfer, std::string& outcome) {
  try {
    // start receives the Completion, and the lambda it returns is the abort hook run on
    // cancellation.
    auto start = [&transfer](Completion done) {
      if (transfer.throwOnStart) throw std::runtime_error("start failed");
      transfer.completion = done;
      return [&transfer] { ++transfer.aborts; };
    };
    // A unique_ptr result shows that a move-only value passes through the wait.
    std::unique_ptr<int> value = co_await CancellableWait<std::unique_ptr<int>>::wait(std::move(start));
    outcome = "value " + std::to_string(*value);
  } catch (const CancellationException&) {
    outcome = "CancellationException";
  } catch (const std::exception& e) {
    outcome = std::string("failure ") + e.what();
  }
}

class CancellableWaitTest : public ::testing::Test {
 protected:
  testing::ManualDispatcher manual;
  // Declared after manual, so the dispatcher exists when the scope is built from it.
  TaskScope scope{manual.dispatcher()};
  FakeTransfer transfer;
  std::string outcome;
};

TEST_F(CancellableWaitTest, ResultResumesTheTaskLaterNotInsideTheCaller) {
  scope.launch(awaitTransfer(transfer, outcome));
  // Runs the launched task up to the wait, where start stores the completion.
  manual.runReady();
  ASSERT_TRUE(transfer.completion);
  EXPECT_TRUE(transfer.completion->resume(std::make_unique<int>(42)));
  // Right after resume the outcome is still empty: the continuation is only queued, and the next
  // runReady runs it.
  EXPECT_TRUE(outcome.empty()) << "the completion only posts the continuation";
  EXPECT_TRUE(transfer.completion->isDone());
  // A second resume returns false and its value is dropped; the outcome later shows 42, not 7.
  EXPECT_FALSE(transfer.completion->resume(std::make_unique<int>(7))) << "only the first delivery wins";
  manual.runReady();
  EXPECT_EQ(outcome, "value 42");
  EXPECT_EQ(transfer.aborts, 0);
}

TEST_F(CancellableWaitTest, FailureIsRaisedByTheWait) {
  const struct {
    const char* name;
    std::exception_ptr error;
    std::string expected;
  } cases[] = {
      {"given error", std::make_exception_ptr(std::runtime_error("transfer broke")), "failure transfer broke"},
      // A null error must not resume the task with nothing.
      {"null error", nullptr, "failure vornik.platform.IllegalStateException: Wait failed without an error"},
  };
  for (const auto& c : cases) {
    FakeTransfer t;
    std::string result;
    scope.launch(awaitTransfer(t, result));
    manual.runReady();
    // fail reports the first delivery; the next runReady raises the error at the co_await. A null
    // error is replaced by an IllegalStateException, whose text is shown in the expected string.
    EXPECT_TRUE(t.completion->fail(c.error)) << c.name;
    manual.runReady();
    EXPECT_EQ(result, c.expected) << c.name;
  }
}

TEST_F(CancellableWaitTest, CancellationRunsTheHookOnceAndDropsALateResult) {
  const Job job = scope.launch(awaitTransfer(transfer, outcome));
  manual.runReady();
  // Cancelling while the wait is pending: the next runReady runs the abort hook once and raises
  // CancellationException in the task.
  job.cancel();
  manual.runReady();
  EXPECT_EQ(outcome, "CancellationException");
  EXPECT_EQ(transfer.aborts, 1);
  EXPECT_TRUE(job.isCompleted());
  // After the cancellation the completion refuses both a result and a failure, and the following
  // runReady changes neither the outcome nor the abort count.
  EXPECT_FALSE(transfer.completion->resume(std::make_unique<int>(1)));
  EXPECT_FALSE(transfer.completion->fail(std::make_exception_ptr(std::runtime_error("late"))));
  manual.runReady();
  EXPECT_EQ(outcome, "CancellationException");
  EXPECT_EQ(transfer.aborts, 1);
}

TEST_F(CancellableWaitTest, ResultThatWonBeforeTheCancellationIsKept) {
  const Job job = scope.launch(awaitTransfer(transfer, outcome));
  manual.runReady();
  // The result is delivered first, so the cancel that follows before runReady does not replace it
  // and the hook never runs.
  EXPECT_TRUE(transfer.completion->resume(std::make_unique<int>(5)));
  job.cancel();
  manual.runReady();
  EXPECT_EQ(outcome, "value 5");
  EXPECT_EQ(transfer.aborts, 0);
}

TEST_F(CancellableWaitTest, StartThatThrowsFailsTheWait) {
  // start throws before it returns a hook, so the wait fails with that error and the later cancel
  // has no hook to run.
  transfer.throwOnStart = true;
  const Job job = scope.launch(awaitTransfer(transfer, outcome));
  manual.runReady();
  EXPECT_EQ(outcome, "failure start failed");
  job.cancel();
  manual.runReady();
  EXPECT_EQ(transfer.aborts, 0);
}

asio::awaitable<void> awaitImmediate(std::string& outcome) {
  // Each start resumes its completion before returning, so the result is already there when the
  // wait would suspend.
  auto resumeAtOnce = [](CancellableWait<void>::Completion done) { done.resume(); };
  co_await CancellableWait<void>::wait(resumeAtOnce);
  auto answerAtOnce = [](CancellableWait<int>::Completion done) { done.resume(3); };
  const int value = co_await CancellableWait<int>::wait(answerAtOnce);
  outcome = "done " + std::to_string(value);
}

TEST_F(CancellableWaitTest, ResultDeliveredInsideStartResumesTheTask) {
  scope.launch(awaitImmediate(outcome));
  // One runReady finishes both waits, the void one and the int one.
  manual.runReady();
  EXPECT_EQ(outcome, "done 3");
}

}  // namespace
}  // namespace vornik::platform::async
