/*
 * Unit tests for TaskScope and Job on a ManualDispatcher, so a task advances only during
 * runReady() and each state between calls can be checked. Gate gives a task a wait that the test
 * opens by hand, and delayAndRecord records whether an hour-long delay finished or was cancelled.
 * The tests cover these cases: launch never runs inline, a single job is cancelled before or
 * during its run, the whole scope is cancelled or destroyed, a failure stays with one task, the
 * failure handler throws, and Job::join is used.
 */
#include "vornik/platform/async/TaskScope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "vornik/platform/async/Delay.h"
#include "vornik/platform/async/testing/Gate.h"
#include "vornik/platform/async/testing/ManualDispatcher.h"

namespace vornik::platform::async {
namespace {

using namespace std::chrono_literals;
using testing::Gate;

asio::awaitable<void> setFlag(bool& flag) {
  flag = true;
  co_return;
}

asio::awaitable<void> waitAtGate(Gate& gate, bool& finished) {
  co_await gate.wait();
  finished = true;
}

// Waiting at the gate first makes the task fail only when the test opens it, after its siblings
// have started.
asio::awaitable<void> failAfterAYield(Gate& gate) {
  co_await gate.wait();
  throw std::runtime_error("boom");
}

// Records how the task's wait ended, then lets the failure go on.
asio::awaitable<void> delayAndRecord(std::chrono::milliseconds duration, std::string& outcome) {
  try {
    co_await delay(duration);
    outcome = "finished";
  } catch (const CancellationException&) {
    outcome = "CancellationException";
    // Rethrowing lets the job end as cancelled rather than as completed normally.
    throw;
  } catch (...) {
    outcome = "other failure";
    throw;
  }
}

class TaskScopeTest : public ::testing::Test {
 protected:
  std::vector<std::string> failures;
  TaskScope::FailureHandler recordFailures() {
    // A runtime_error("boom") is described as "boom", which the failure checks below rely on.
    return [this](std::exception_ptr error) { failures.push_back(describeException(error)); };
  }
  // Each test builds its TaskScope as a local, so the scope is destroyed before this dispatcher.
  testing::ManualDispatcher manual;
};

TEST_F(TaskScopeTest, LaunchNeverRunsTheTaskInline) {
  TaskScope scope(manual.dispatcher(), recordFailures());
  bool ran = false;
  const Job job = scope.launch(setFlag(ran));
  // launch has returned, but none of the body has run yet.
  EXPECT_FALSE(ran);
  EXPECT_TRUE(job.isActive());
  manual.runReady();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(job.isCompleted());
  EXPECT_FALSE(job.isActive());
  EXPECT_FALSE(job.isCancelled());
  EXPECT_TRUE(failures.empty());
}

TEST_F(TaskScopeTest, CancellingAJobWaitingInADelayEndsItAtOnce) {
  TaskScope scope(manual.dispatcher(), recordFailures());
  std::string outcome;
  const Job job = scope.launch(delayAndRecord(1h, outcome));
  manual.runReady();
  EXPECT_TRUE(job.isActive());
  job.cancel();
  // cancel() marks the job inactive and cancelled at once; the task itself unwinds only on the
  // next runReady.
  EXPECT_FALSE(job.isActive());
  EXPECT_TRUE(job.isCancelled());
  manual.runReady();
  EXPECT_TRUE(job.isCompleted());
  EXPECT_EQ(outcome, "CancellationException");
  EXPECT_TRUE(failures.empty()) << "a cancellation is not a failure";
}

TEST_F(TaskScopeTest, JobCancelledBeforeItStartsNeverRunsItsBody) {
  TaskScope scope(manual.dispatcher());
  bool ran = false;
  const Job job = scope.launch(setFlag(ran));
  // Cancelled before the dispatcher ever ran it, so setFlag's body is skipped, yet the job still
  // reaches completed.
  job.cancel();
  manual.runReady();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(job.isCompleted());
  EXPECT_TRUE(job.isCancelled());
}

TEST_F(TaskScopeTest, FailedTaskLeavesItsSiblingsRunning) {
  TaskScope scope(manual.dispatcher(), recordFailures());
  Gate first, failing, last;
  bool firstFinished = false, lastFinished = false;
  const Job a = scope.launch(waitAtGate(first, firstFinished));
  const Job b = scope.launch(failAfterAYield(failing));
  const Job c = scope.launch(waitAtGate(last, lastFinished));
  // All three tasks start and suspend at their gates.
  manual.runReady();
  failing.open();
  manual.runReady();
  EXPECT_TRUE(b.isCompleted());
  EXPECT_FALSE(b.isCancelled());
  // b's failure is reported once, and a and c stay active.
  ASSERT_EQ(failures, std::vector<std::string>{"boom"});
  EXPECT_TRUE(a.isActive());
  EXPECT_TRUE(c.isActive());
  first.open();
  last.open();
  manual.runReady();
  EXPECT_TRUE(firstFinished);
  EXPECT_TRUE(lastFinished);
  EXPECT_FALSE(a.isCancelled());
  EXPECT_FALSE(c.isCancelled());
  EXPECT_EQ(failures.size(), 1u);
}

TEST_F(TaskScopeTest, CancelEndsEveryTaskAndEveryLaterLaunch) {
  TaskScope scope(manual.dispatcher(), recordFailures());
  std::string firstOutcome, secondOutcome;
  const Job first = scope.launch(delayAndRecord(1h, firstOutcome));
  const Job second = scope.launch(delayAndRecord(1h, secondOutcome));
  manual.runReady();
  // Both tasks are suspended in their delays when the whole scope is cancelled.
  scope.cancel();
  EXPECT_TRUE(scope.isCancelled());
  manual.runReady();
  EXPECT_TRUE(first.isCompleted());
  EXPECT_TRUE(second.isCompleted());
  EXPECT_EQ(firstOutcome, "CancellationException");
  EXPECT_EQ(secondOutcome, "CancellationException");

  bool ran = false;
  // After cancel, launch hands back a job that is already cancelled and whose body never runs.
  const Job late = scope.launch(setFlag(ran));
  EXPECT_TRUE(late.isCancelled());
  manual.runReady();
  EXPECT_TRUE(late.isCompleted());
  EXPECT_FALSE(ran);
  EXPECT_TRUE(failures.empty());
}

TEST_F(TaskScopeTest, DestroyingTheScopeCancelsItsTasks) {
  std::string outcome;
  std::optional<Job> job;
  {
    TaskScope scope(manual.dispatcher());
    job = scope.launch(delayAndRecord(1h, outcome));
    manual.runReady();
  }
  // The scope was destroyed at the closing brace, cancelling its task without waiting; the task
  // unwinds here, after the scope is gone.
  manual.runReady();
  EXPECT_TRUE(job->isCompleted());
  EXPECT_EQ(outcome, "CancellationException");
}

TEST_F(TaskScopeTest, FailureHandlerThatThrowsIsContained) {
  // The handler throws for the task's failure; the scope must still accept and run new tasks
  // afterwards.
  TaskScope scope(manual.dispatcher(), [](std::exception_ptr) { throw std::runtime_error("handler fails too"); });
  Gate failing;
  const Job job = scope.launch(failAfterAYield(failing));
  manual.runReady();
  failing.open();
  manual.runReady();
  EXPECT_TRUE(job.isCompleted());
  bool ran = false;
  scope.launch(setFlag(ran));
  manual.runReady();
  EXPECT_TRUE(ran);
}

asio::awaitable<void> joinAndRecord(Job job, std::string& outcome) {
  try {
    co_await job.join();
    outcome = "joined";
  } catch (const CancellationException&) {
    outcome = "CancellationException";
  }
}

TEST_F(TaskScopeTest, JoinWaitsForTheJobWithoutRaisingItsFailure) {
  TaskScope scope(manual.dispatcher(), recordFailures());
  Gate failing;
  const Job target = scope.launch(failAfterAYield(failing));
  std::string outcome;
  // The joiner runs on the same scope and suspends in join until target ends.
  const Job joiner = scope.launch(joinAndRecord(target, outcome));
  manual.runReady();
  EXPECT_TRUE(outcome.empty());
  failing.open();
  manual.runReady();
  // target failed, yet join completes normally: the failure goes to the scope's handler, not to
  // the joiner.
  EXPECT_EQ(outcome, "joined");
  EXPECT_TRUE(joiner.isCompleted());

  // Joining a job that has ended returns at once.
  std::string again;
  // target has already ended, so this join completes in the same runReady without waiting.
  scope.launch(joinAndRecord(target, again));
  manual.runReady();
  EXPECT_EQ(again, "joined");
}

TEST_F(TaskScopeTest, CancellingAJoinerLeavesTheJoinedJobRunning) {
  TaskScope scope(manual.dispatcher());
  Gate gate;
  bool finished = false;
  const Job target = scope.launch(waitAtGate(gate, finished));
  std::string outcome;
  const Job joiner = scope.launch(joinAndRecord(target, outcome));
  manual.runReady();
  // Cancelling the joiner ends its join with CancellationException, while target stays suspended
  // at its gate.
  joiner.cancel();
  manual.runReady();
  EXPECT_EQ(outcome, "CancellationException");
  EXPECT_TRUE(target.isActive());
  gate.open();
  manual.runReady();
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace vornik::platform::async
