#include "vornik/platform/async/AsyncMutex.h"

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/async/TaskScope.h"

namespace vornik::platform::async {
namespace {

using namespace std::chrono_literals;
constexpr auto kSafetyNet = std::chrono::milliseconds(30s);

asio::awaitable<void> yield() {
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

// Read, yield to other tasks, write: without mutual exclusion increments get lost (and the
// thread sanitizer sees the race on the plain int).
asio::awaitable<void> incrementMany(AsyncMutex& mutex, int& counter, std::atomic<int>& holders, int times) {
  for (int i = 0; i < times; ++i) {
    AsyncMutex::Guard guard = co_await mutex.scopedLock();
    EXPECT_EQ(holders.fetch_add(1), 0);
    const int read = counter;
    co_await yield();
    counter = read + 1;
    holders.fetch_sub(1);
  }
}

TEST(AsyncMutexConcurrencyTest, SerialisesTasksOnTheThreadPool) {
  constexpr int kTasks = 8, kTimes = 300;
  AsyncMutex mutex;
  int counter = 0;
  std::atomic<int> holders{0};
  TaskScope scope(dispatch::ioDispatcher());
  std::vector<Job> jobs;
  for (int i = 0; i < kTasks; ++i) jobs.push_back(scope.launch(incrementMany(mutex, counter, holders, kTimes)));
  for (const Job& job : jobs) ASSERT_TRUE(job.waitForCompletion(kSafetyNet));
  EXPECT_EQ(counter, kTasks * kTimes);
  EXPECT_FALSE(mutex.isLocked());
}

asio::awaitable<void> lockOnce(AsyncMutex& mutex, int& counter) {
  co_await mutex.lock();
  ++counter;
  mutex.unlock();
}

// Waiters are cancelled while the lock is being handed over: every waiter either got the lock
// (and counted) or ended cancelled without it, and the lock is never lost.
TEST(AsyncMutexConcurrencyTest, CancelledWaitersNeverTakeTheLockNorLoseIt) {
  constexpr int kWaiters = 64;
  AsyncMutex mutex;
  ASSERT_TRUE(mutex.tryLock());
  int counter = 0;
  std::vector<Job> jobs;
  std::vector<std::future<bool>> cancelled;
  for (int i = 0; i < kWaiters; ++i) {
    auto outcome = std::make_shared<std::promise<bool>>();
    cancelled.push_back(outcome->get_future());
    jobs.push_back(runWithCompletion(dispatch::ioDispatcher(), lockOnce(mutex, counter),
                                     [outcome](std::exception_ptr error) { outcome->set_value(error != nullptr); }));
  }
  std::thread canceller([&jobs] {
    for (std::size_t i = 0; i < jobs.size(); i += 2) jobs[i].cancel();
  });
  mutex.unlock();
  canceller.join();

  int completedWithLock = 0;
  for (auto& outcome : cancelled) {
    ASSERT_EQ(outcome.wait_for(kSafetyNet), std::future_status::ready);
    if (!outcome.get()) ++completedWithLock;
  }
  for (std::size_t i = 1; i < jobs.size(); i += 2) EXPECT_FALSE(jobs[i].isCancelled());
  EXPECT_GE(completedWithLock, kWaiters / 2);
  EXPECT_EQ(counter, completedWithLock);
  EXPECT_FALSE(mutex.isLocked());
}

}  // namespace
}  // namespace vornik::platform::async
