/*
 * Drives AsyncMutex on a manual dispatcher, where tasks advance only when runReady is called, so
 * each test controls the interleaving exactly. Each task in holdLock takes a scoped guard, logs,
 * and parks on its own Gate until the test opens it. The lock is released when the guard dies, and
 * a cancellation is logged and rethrown. The tests compare the log to check arrival order, that
 * cancelled waiters never get the lock, and that unlock hands the lock straight to a waiter. They
 * also check that a waiter cancelled after its mutex died ends cleanly.
 */
#include "vornik/platform/async/AsyncMutex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vornik/platform/async/TaskScope.h"
#include "vornik/platform/async/testing/Gate.h"
#include "vornik/platform/async/testing/ManualDispatcher.h"

namespace vornik::platform::async {
namespace {

using testing::Gate;

// Takes the lock, logs, holds it until the gate opens.
asio::awaitable<void> holdLock(AsyncMutex& mutex, Gate& release, std::vector<std::string>& log, std::string name) {
  try {
    AsyncMutex::Guard guard = co_await mutex.scopedLock();
    log.push_back(name + " locked");
    co_await release.wait();
    log.push_back(name + " unlocks");
  } catch (const CancellationException&) {
    log.push_back(name + " cancelled");
    throw;
  }
}

class AsyncMutexTest : public ::testing::Test {
 protected:
  testing::ManualDispatcher manual;
  TaskScope scope{manual.dispatcher()};
  AsyncMutex mutex;
  std::vector<std::string> log;
};

TEST_F(AsyncMutexTest, WaitersGetTheLockInArrivalOrder) {
  Gate a, b, c;
  scope.launch(holdLock(mutex, a, log, "a"));
  manual.runReady();
  scope.launch(holdLock(mutex, b, log, "b"));
  manual.runReady();
  scope.launch(holdLock(mutex, c, log, "c"));
  manual.runReady();
  // b and c are now queued behind a, in that order.
  EXPECT_EQ(log, (std::vector<std::string>{"a locked"}));
  a.open();
  // Opening a ends its task, and its guard's unlock hands the lock to b.
  manual.runReady();
  b.open();
  manual.runReady();
  c.open();
  manual.runReady();
  EXPECT_EQ(log, (std::vector<std::string>{"a locked", "a unlocks", "b locked", "b unlocks", "c locked", "c unlocks"}));
  EXPECT_FALSE(mutex.isLocked());
}

TEST_F(AsyncMutexTest, CancelledWaiterDoesNotGetTheLock) {
  Gate a, b, c;
  scope.launch(holdLock(mutex, a, log, "a"));
  manual.runReady();
  const Job waiter = scope.launch(holdLock(mutex, b, log, "b"));
  scope.launch(holdLock(mutex, c, log, "c"));
  manual.runReady();
  // Cancelling b removes it from the queue, so when a unlocks, the lock passes to c.
  waiter.cancel();
  manual.runReady();
  EXPECT_TRUE(waiter.isCompleted());
  a.open();
  manual.runReady();
  EXPECT_EQ(log, (std::vector<std::string>{"a locked", "b cancelled", "a unlocks", "c locked"}));
  // b never got the lock, so it never reached its gate.
  EXPECT_FALSE(b.hasWaiter());
  c.open();
  manual.runReady();
  EXPECT_FALSE(mutex.isLocked());
}

TEST_F(AsyncMutexTest, LastWaiterCancelledLeavesTheMutexFree) {
  Gate a, b;
  scope.launch(holdLock(mutex, a, log, "a"));
  manual.runReady();
  const Job waiter = scope.launch(holdLock(mutex, b, log, "b"));
  manual.runReady();
  // With its only waiter gone, a's unlock finds an empty queue and clears the flag.
  waiter.cancel();
  manual.runReady();
  a.open();
  manual.runReady();
  EXPECT_FALSE(mutex.isLocked());
  EXPECT_TRUE(mutex.tryLock());
  mutex.unlock();
}

TEST_F(AsyncMutexTest, TryLockAndUnlockFromOutsideATask) {
  EXPECT_FALSE(mutex.isLocked());
  EXPECT_TRUE(mutex.tryLock());
  EXPECT_FALSE(mutex.tryLock()) << "not re-entrant";
  mutex.unlock();
  EXPECT_FALSE(mutex.isLocked());
  EXPECT_THROW(mutex.unlock(), IllegalStateException);
}

TEST_F(AsyncMutexTest, LockHeldOutsideIsHandedToAWaiterByUnlock) {
  ASSERT_TRUE(mutex.tryLock());
  Gate a;
  scope.launch(holdLock(mutex, a, log, "a"));
  manual.runReady();
  EXPECT_TRUE(log.empty());
  mutex.unlock();
  // unlock resumes the waiter but keeps the flag set, so the lock passes over before the waiter
  // even runs.
  EXPECT_TRUE(mutex.isLocked()) << "handed straight to the waiter";
  manual.runReady();
  EXPECT_EQ(log, (std::vector<std::string>{"a locked"}));
  a.open();
  manual.runReady();
  EXPECT_FALSE(mutex.isLocked());
}

TEST_F(AsyncMutexTest, WaiterCancelledAfterTheMutexDiedIsSafe) {
  auto doomed = std::make_unique<AsyncMutex>();
  ASSERT_TRUE(doomed->tryLock());
  Gate a;
  const Job waiter = scope.launch(holdLock(*doomed, a, log, "a"));
  manual.runReady();
  // The waiter's cancel hook holds only a weak reference to the mutex state, so cancelling after
  // the mutex died only ends the wait.
  doomed.reset();
  waiter.cancel();
  manual.runReady();
  EXPECT_EQ(log, (std::vector<std::string>{"a cancelled"}));
}

}  // namespace
}  // namespace vornik::platform::async
