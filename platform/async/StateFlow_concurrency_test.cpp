#include "vornik/platform/async/StateFlow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/async/testing/ManualDispatcher.h"
#include "vornik/platform/async/testing/SafetyNet.h"

namespace vornik::platform::async {
namespace {

using namespace std::chrono_literals;
using testing::kSafetyNet;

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
    runWithCompletion(dispatch::ioDispatcher(), waitForAtLeast(flow, threshold),
                      [promise](std::optional<int> value, std::exception_ptr) { promise->set_value(value.value_or(-1)); });
  }

  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&flow] {
      for (int i = 0; i < kIncrements; ++i) {
        for (int value = flow.value(); !flow.compareAndSet(value, value + 1); value = flow.value()) {
        }
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(flow.value(), kFinal);

  ASSERT_EQ(last.get_future().wait_for(kSafetyNet), std::future_status::ready);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]) << "at " << i;
  int threshold = 100;
  for (auto& waiter : waiters) {
    ASSERT_EQ(waiter.wait_for(kSafetyNet), std::future_status::ready);
    EXPECT_GE(waiter.get(), threshold);
    threshold += 100;
  }
}

// A value whose comparison can be held on one chosen thread: the observer compares each new value
// with the last one it saw, after its "still subscribed?" check and before its call.
struct HeldValue {
  int value = 0;
  static inline std::atomic<std::thread::id> holdOn{};
  static inline std::latch* entered = nullptr;
  static inline std::latch* release = nullptr;
  friend bool operator==(const HeldValue& left, const HeldValue& right) {
    if (holdOn.load() == std::this_thread::get_id()) {
      holdOn = std::thread::id();
      entered->count_down();
      release->wait();
    }
    return left.value == right.value;
  }
};

TEST(StateFlowConcurrencyTest, NoCallStartsAfterCancelReturned) {
  testing::ManualDispatcher manual;
  StateFlow<HeldValue> flow(HeldValue{0});
  std::atomic<bool> cancelReturned{false};
  std::atomic<int> calls{0}, lateCalls{0};
  auto subscription = flow.subscribe(manual.dispatcher(), [&](const HeldValue&) {
    ++calls;
    if (cancelReturned) ++lateCalls;
  });
  manual.runReady();
  ASSERT_EQ(calls, 1);

  std::latch entered(1), release(1);
  HeldValue::entered = &entered;
  HeldValue::release = &release;
  flow.setValue(HeldValue{1});
  std::thread observerThread([&] {
    HeldValue::holdOn = std::this_thread::get_id();
    manual.runReady();
  });
  entered.wait();  // the observer is between its check and its call
  subscription.cancel();
  cancelReturned = true;
  release.count_down();
  observerThread.join();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lateCalls, 0);
}

TEST(StateFlowConcurrencyTest, CancelFromInsideTheObserverReturnsAndStopsLaterCalls) {
  testing::ManualDispatcher manual;
  StateFlow<int> flow(0);
  std::optional<StateFlow<int>::Subscription> subscription;
  std::vector<int> seen;
  subscription.emplace(flow.subscribe(manual.dispatcher(), [&](const int& value) {
    seen.push_back(value);
    if (value == 1) subscription->cancel();
  }));
  manual.runReady();
  flow.setValue(1);
  manual.runReady();
  flow.setValue(2);
  manual.runReady();
  EXPECT_EQ(seen, (std::vector<int>{0, 1}));
  EXPECT_FALSE(subscription->isActive());
}

}  // namespace
}  // namespace vornik::platform::async
