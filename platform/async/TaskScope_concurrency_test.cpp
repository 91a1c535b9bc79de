/*
 * Tests TaskScope on the multi-threaded io dispatcher. In the first test, 64 tasks each bump a
 * shared counter and then sleep for an hour; once all have arrived, four threads cancel every job,
 * and each job must end cancelled within the safety net. In the second test, one task fails while
 * two siblings wait on a StateFlow<bool>. The failure must reach the handler exactly once, and the
 * siblings must still finish normally once released.
 */
#include "vornik/platform/async/TaskScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "vornik/platform/async/Delay.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/async/StateFlow.h"

namespace vornik::platform::async {
namespace {

using namespace std::chrono_literals;
constexpr auto kSafetyNet = std::chrono::milliseconds(30s);

asio::awaitable<void> increment(StateFlow<int>& counter) {
  // Retries until its own increment lands, so concurrent tasks never lose a count.
  for (int value = counter.value(); !counter.compareAndSet(value, value + 1); value = counter.value()) {
  }
  co_return;
}

asio::awaitable<void> arriveThenDelay(StateFlow<int>& arrived, std::atomic<int>& cancellations) {
  co_await increment(arrived);
  try {
    co_await delay(1h);
  } catch (...) {
    // Counts only cancellations, then rethrows so the job still ends as cancelled rather than
    // completed.
    if (isCancellation(std::current_exception())) ++cancellations;
    throw;
  }
}

TEST(TaskScopeConcurrencyTest, JobsWaitingInAnHourLongDelayEndPromptlyWhenCancelled) {
  constexpr int kJobs = 64;
  TaskScope scope(dispatch::ioDispatcher());
  StateFlow<int> arrived(0);
  std::atomic<int> cancellations{0};
  std::vector<Job> jobs;
  for (int i = 0; i < kJobs; ++i) jobs.push_back(scope.launch(arriveThenDelay(arrived, cancellations)));
  // Blocks until all 64 tasks have incremented, so every task is inside its delay when
  // cancellation arrives.
  runBlocking(dispatch::ioDispatcher(), arrived.waitUntil([](const int& n) { return n == kJobs; }), kSafetyNet);

  // Several threads cancel every job at once: cancel() is idempotent and safe from anywhere.
  std::vector<std::thread> cancellers;
  for (int t = 0; t < 4; ++t) {
    cancellers.emplace_back([&jobs] {
      // Every job receives four cancel calls; the exact count of kJobs at the end shows that each
      // task saw just one cancellation.
      for (const Job& job : jobs) job.cancel();
    });
  }
  for (auto& thread : cancellers) thread.join();
  for (const Job& job : jobs) {
    ASSERT_TRUE(job.waitForCompletion(kSafetyNet));
    EXPECT_TRUE(job.isCancelled());
  }
  EXPECT_EQ(cancellations.load(), kJobs);
}

asio::awaitable<void> waitForRelease(StateFlow<bool>& release) {
  std::function<bool(const bool&)> released = [](const bool& go) { return go; };
  co_await release.waitUntil(std::move(released));
}

asio::awaitable<void> failNow() {
  // The suspension makes the throw happen on a later step of the task rather than on its first
  // run.
  co_await delay(0ms);
  throw std::runtime_error("boom");
}

TEST(TaskScopeConcurrencyTest, FailedTaskLeavesItsSiblingsRunning) {
  std::promise<std::string> reported;
  std::atomic<int> reports{0};
  TaskScope scope(dispatch::ioDispatcher(), [&](std::exception_ptr error) {
    // Only the first report sets the promise, because a second set_value would throw; reports
    // still counts every call, so the end can check there was just one.
    if (reports.fetch_add(1) == 0) reported.set_value(describeException(error));
  });
  StateFlow<bool> release(false);
  const Job first = scope.launch(waitForRelease(release));
  const Job failing = scope.launch(failNow());
  const Job last = scope.launch(waitForRelease(release));

  auto failure = reported.get_future();
  ASSERT_EQ(failure.wait_for(kSafetyNet), std::future_status::ready);
  EXPECT_EQ(failure.get(), "boom");
  ASSERT_TRUE(failing.waitForCompletion(kSafetyNet));
  // Checked after the failing job has completed, so its failure has already been handled without
  // touching its siblings.
  EXPECT_TRUE(first.isActive());
  EXPECT_TRUE(last.isActive());

  // Releasing the flow wakes both waiting siblings, which then complete normally.
  release.setValue(true);
  ASSERT_TRUE(first.waitForCompletion(kSafetyNet));
  ASSERT_TRUE(last.waitForCompletion(kSafetyNet));
  EXPECT_FALSE(first.isCancelled());
  EXPECT_FALSE(last.isCancelled());
  EXPECT_EQ(reports.load(), 1);
}

}  // namespace
}  // namespace vornik::platform::async
