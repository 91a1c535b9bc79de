/*
 * Tests StateFlow<int> on a single-threaded ManualDispatcher, so observer calls and waiting tasks
 * run only inside runReady(). Each test starts with a flow at 0, a TaskScope for launching waiters
 * and a seen vector that record() fills. The tests cover compareAndSet, conflated delivery to
 * observers, cancelled or dropped subscriptions, an observer that throws, and waitUntil and
 * nextValueDifferentFrom resuming, being cancelled and failing.
 */
#include "vornik/platform/async/StateFlow.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "vornik/platform/async/TaskScope.h"
#include "vornik/platform/async/testing/ManualDispatcher.h"

namespace vornik::platform::async {
namespace {

class StateFlowTest : public ::testing::Test {
 protected:
  testing::ManualDispatcher manual;
  // Declared after manual because it is built from manual's dispatcher, and members initialise in
  // declaration order.
  TaskScope scope{manual.dispatcher()};
  StateFlow<int> flow{0};
  std::vector<int> seen;
  std::function<void(const int&)> record() {
    return [this](const int& value) { seen.push_back(value); };
  }
};

TEST_F(StateFlowTest, CompareAndSetChangesOnlyFromTheExpectedValue) {
  const struct {
    const char* name;
    int expected;
    int update;
    bool answer;
    int after;
  } cases[] = {
      {"matching", /*expected=*/0, /*update=*/5, /*answer=*/true, /*after=*/5},
      {"not matching", /*expected=*/4, /*update=*/9, /*answer=*/false, /*after=*/5},
      {"same value", /*expected=*/5, /*update=*/5, /*answer=*/true, /*after=*/5},
  };
  // The rows share one flow, so each starts from the previous row's result: 0 becomes 5, a
  // mismatch on 4 leaves 5, and then 5 set to 5 succeeds with no change.
  for (const auto& c : cases) {
    EXPECT_EQ(flow.compareAndSet(c.expected, c.update), c.answer) << c.name;
    EXPECT_EQ(flow.value(), c.after) << c.name;
  }
}

TEST_F(StateFlowTest, ObserverSeesCurrentValueThenChangesConflated) {
  auto subscription = flow.subscribe(manual.dispatcher(), record());
  EXPECT_TRUE(seen.empty()) << "observers are called later, on their dispatcher";
  // The first call, with the current value 0, happens here and not at subscribe time.
  manual.runReady();
  EXPECT_EQ(seen, std::vector<int>{0});
  flow.setValue(1);
  // Setting 1 a second time adds nothing, so the observer gets a single 1.
  flow.setValue(1);
  manual.runReady();
  EXPECT_EQ(seen, (std::vector<int>{0, 1}));
  flow.setValue(2);
  flow.setValue(3);
  manual.runReady();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 3})) << "a slow observer skips to the newest value";
  flow.setValue(4);
  // The value goes 3, 4, 3 before the observer runs; it last saw 3, so nothing is delivered.
  flow.setValue(3);
  manual.runReady();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 3})) << "never the same value twice in a row";
  EXPECT_TRUE(flow.compareAndSet(3, 8));
  manual.runReady();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 3, 8}));
}

TEST_F(StateFlowTest, CancelledSubscriptionHearsNothingMore) {
  auto subscription = flow.subscribe(manual.dispatcher(), record());
  manual.runReady();
  flow.setValue(1);
  // setValue(1) has queued a delivery that has not run yet; cancelling now means 1 never reaches
  // seen.
  subscription.cancel();
  EXPECT_FALSE(subscription.isActive());
  manual.runReady();
  {
    // This subscription is destroyed before runReady, which shows that dropping the handle stops
    // even its first, initial-value call.
    auto dropped = flow.subscribe(manual.dispatcher(), [](const int&) { FAIL() << "destroyed before it ran"; });
  }
  flow.setValue(2);
  manual.runReady();
  EXPECT_EQ(seen, std::vector<int>{0});
}

TEST_F(StateFlowTest, ObserverThatThrowsKeepsObserving) {
  auto subscription = flow.subscribe(manual.dispatcher(), [this](const int& value) {
    seen.push_back(value);
    // The throw does not end the subscription: the later value 1 is still delivered.
    throw std::runtime_error("observer fails");
  });
  manual.runReady();
  flow.setValue(1);
  manual.runReady();
  EXPECT_EQ(seen, (std::vector<int>{0, 1}));
}

// Turns each way a wait can end into a string: the value, a cancellation, or any other exception,
// such as one thrown by the predicate.
asio::awaitable<void> waitFor(StateFlow<int>& flow, std::function<bool(const int&)> predicate, std::string& outcome) {
  try {
    const int value = co_await flow.waitUntil(std::move(predicate));
    outcome = "value " + std::to_string(value);
  } catch (const CancellationException&) {
    outcome = "CancellationException";
  } catch (const std::exception& e) {
    outcome = std::string("failure ") + e.what();
  }
}

asio::awaitable<void> waitForChange(StateFlow<int>& flow, int from, std::string& outcome) {
  // Resumes only on the first value that is not equal to from.
  const int value = co_await flow.nextValueDifferentFrom(from);
  outcome = "value " + std::to_string(value);
}

TEST_F(StateFlowTest, WaitUntilAnswersTheFirstMatchingValue) {
  std::string now, later, change;
  scope.launch(waitFor(flow, [](const int& v) { return v == 0; }, now));
  scope.launch(waitFor(flow, [](const int& v) { return v >= 2; }, later));
  scope.launch(waitForChange(flow, 0, change));
  // now matches the current 0 at once; later and change stay suspended.
  manual.runReady();
  EXPECT_EQ(now, "value 0");
  EXPECT_TRUE(later.empty());
  EXPECT_TRUE(change.empty());
  // 1 differs from 0, so change resumes, but 1 does not satisfy later's v >= 2.
  flow.setValue(1);
  manual.runReady();
  EXPECT_TRUE(later.empty());
  EXPECT_EQ(change, "value 1");
  // later resumes on 3 even though 2 never appeared, because its predicate tests >=, not equality.
  flow.setValue(3);
  manual.runReady();
  EXPECT_EQ(later, "value 3");
}

TEST_F(StateFlowTest, WaitUntilEndsByCancellationOrByAFailingPredicate) {
  std::string cancelled, failed;
  const Job job = scope.launch(waitFor(flow, [](const int& v) { return v == 100; }, cancelled));
  scope.launch(waitFor(
      flow,
      [](const int& v) {
        // The predicate first sees 0 and returns false; on 1 it throws, and waitFor records that
        // exception as a failure.
        if (v == 1) throw std::runtime_error("predicate fails");
        return false;
      },
      failed));
  manual.runReady();
  // The waiter is already suspended inside waitUntil, so cancellation ends it there with
  // CancellationException.
  job.cancel();
  manual.runReady();
  EXPECT_EQ(cancelled, "CancellationException");
  flow.setValue(1);
  manual.runReady();
  EXPECT_EQ(failed, "failure predicate fails");
  flow.setValue(100);  // the cancelled waiter is gone: nothing to resume
  manual.runReady();
  EXPECT_EQ(cancelled, "CancellationException");
}

}  // namespace
}  // namespace vornik::platform::async
