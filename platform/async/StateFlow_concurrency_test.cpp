/*
 * Drives one StateFlow<int> from four threads, each adding 1 two hundred and fifty times with a
 * compare-and-set retry loop, while one observer and ten waiters listen on the io dispatcher. The
 * test then checks three things: the final value is 1000, the observer saw strictly increasing
 * values ending at 1000, and each waiter for a multiple of 100 got a value at or above its
 * threshold.
 */
#include "vornik/platform/async/StateFlow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "vornik/platform/async/Run.h"

namespace vornik::platform::async {
namespace {

using namespace std::chrono_literals;
constexpr auto kSafetyNet = std::chrono::milliseconds(30s);

asio::awaitable<int> waitForAtLeast(StateFlow<int>& flow, int threshold) {
  std::function<bool(const int&)> reached = [threshold](const int& v) { return v >= threshold; };
  co_return co_await flow.waitUntil(std::move(reached));
}

TEST(StateFlowConcurrencyTest, ObserversAndWaitersSeeConcurrentUpdates) {
  constexpr int kWriters = 4, kIncrements = 250, kFinal = kWriters * kIncrements;
  StateFlow<int> flow(0);

  std::vector<int> seen;  // touched by the observer's strand only, read after `last` is set
  std::promise<void> last;
  auto subscription = flow.subscribe(dispatch::ioDispatcher(), [&](const int& value) {
    seen.push_back(value);
    if (value == kFinal) last.set_value();
  });

  std::vector<std::future<int>> waiters;
  for (int threshold = 100; threshold <= kFinal; threshold += 100) {
    auto promise = std::make_shared<std::promise<int>>();
    waiters.push_back(promise->get_future());
    // A waiter that ends without a value resolves its future to -1, so a failed or cancelled wait
    // fails the EXPECT_GE check instead of leaving the future unset.
    runWithCompletion(dispatch::ioDispatcher(), waitForAtLeast(flow, threshold),
                      [promise](std::optional<int> value, std::exception_ptr) { promise->set_value(value.value_or(-1)); });
  }

  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&flow] {
      for (int i = 0; i < kIncrements; ++i) {
        // Each failed compareAndSet means another writer got in first, so the loop re-reads and
        // retries; every pass adds exactly 1 and the total is exactly 4 × 250 = 1000.
        for (int value = flow.value(); !flow.compareAndSet(value, value + 1); value = flow.value()) {
        }
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(flow.value(), kFinal);

  // The observer can still lag behind when the writers have joined, so seen is read only after it
  // has delivered kFinal.
  ASSERT_EQ(last.get_future().wait_for(kSafetyNet), std::future_status::ready);
  // Conflation may skip values, so only strict increase is checked, not that all 1000 values
  // appear.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]) << "at " << i;
  int threshold = 100;
  for (auto& waiter : waiters) {
    ASSERT_EQ(waiter.wait_for(kSafetyNet), std::future_status::ready);
    EXPECT_GE(waiter.get(), threshold);
    threshold += 100;
  }
}

}  // namespace
}  // namespace vornik::platform::async
