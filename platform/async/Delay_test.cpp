/*
 * Tests delay at edge durations on a ManualDispatcher, where each runReady runs only the work
 * queued so far. Zero and negative durations, down to the most negative value, must finish within
 * the first runReady. An hour and the largest millisecond value must still be waiting after it,
 * and end only through cancellation, which raises CancellationException into delayAndRecord.
 */
#include "vornik/platform/async/Delay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "vornik/platform/async/TaskScope.h"
#include "vornik/platform/async/testing/ManualDispatcher.h"

namespace vornik::platform::async {
namespace {

using namespace std::chrono_literals;

// Only the two expected endings set outcome; any other exception leaves it empty.
asio::awaitable<void> delayAndRecord(std::chrono::milliseconds duration, std::string& outcome) {
  try {
    co_await delay(duration);
    outcome = "finished";
  } catch (const CancellationException&) {
    outcome = "CancellationException";
  }
}

TEST(DelayTest, ZeroOrNegativeDurationDoesNotWait) {
  const struct {
    const char* name;
    std::chrono::milliseconds duration;
  } cases[] = {{"zero", 0ms}, {"negative", -5ms}, {"most negative", std::chrono::milliseconds::min()}};
  for (const auto& c : cases) {
    testing::ManualDispatcher manual;
    TaskScope scope(manual.dispatcher());
    std::string outcome;
    const Job job = scope.launch(delayAndRecord(c.duration, outcome));
    manual.runReady();  // no timer can be due yet: only a wait that never suspends is done now
    EXPECT_TRUE(job.isCompleted()) << c.name;
    EXPECT_EQ(outcome, "finished") << c.name;
  }
}

TEST(DelayTest, LongWaitEndsOnlyByCancellation) {
  const struct {
    const char* name;
    std::chrono::milliseconds duration;
  } cases[] = {{"one hour", 1h}, {"longest span", std::chrono::milliseconds::max()}};
  for (const auto& c : cases) {
    testing::ManualDispatcher manual;
    TaskScope scope(manual.dispatcher());
    std::string outcome;
    const Job job = scope.launch(delayAndRecord(c.duration, outcome));
    manual.runReady();
    // Still active after runReady means the task is suspended on the timer, not finished.
    EXPECT_TRUE(job.isActive()) << c.name;
    // Cancelling ends the timer wait with operation_aborted, which delay raises as
    // CancellationException.
    job.cancel();
    manual.runReady();
    EXPECT_TRUE(job.isCompleted()) << c.name;
    EXPECT_EQ(outcome, "CancellationException") << c.name;
  }
}

}  // namespace
}  // namespace vornik::platform::async
