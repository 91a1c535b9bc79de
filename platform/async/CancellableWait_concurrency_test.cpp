/*
 * Checks CancellableWait under real threads. The first test checks that a completion resumed from
 * a thread the task does not own still continues the task on the main dispatcher's thread. The
 * second races a result against a cancellation 200 times on the I/O dispatcher and requires that
 * exactly one of them takes effect. The Completion is handed out through a promise, and each
 * round's outcome is checked against what the resume call reported.
 */
#include "vornik/platform/async/CancellableWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "vornik/platform/async/Run.h"

namespace vornik::platform::async {
namespace {

using namespace std::chrono_literals;
// Bounds every blocking wait, so a lost continuation fails the test instead of hanging it.
constexpr auto kSafetyNet = std::chrono::milliseconds(30s);
using Completion = CancellableWait<int>::Completion;

asio::awaitable<bool> resumedFromForeignThread(std::thread& foreign) {
  // The thread is stored in the caller's std::thread so it can be joined after runBlocking
  // returns; it gets its own copy of the completion and resumes with 7 from there.
  auto start = [&foreign](Completion done) { foreign = std::thread([done] { done.resume(7); }); };
  const int value = co_await CancellableWait<int>::wait(std::move(start));
  // Checked after resumption: the value arrived and the code runs on the main thread again, not on
  // the foreign one.
  co_return value == 7 && dispatch::isMainThread();
}

TEST(CancellableWaitConcurrencyTest, CompletionFromAnyThreadResumesTheTaskOnItsOwnExecutor) {
  std::thread foreign;
  EXPECT_TRUE(runBlocking(dispatch::mainDispatcher(), resumedFromForeignThread(foreign), kSafetyNet));
  foreign.join();
}

asio::awaitable<int> handOutCompletion(std::promise<Completion>& handed, std::atomic<int>& aborts) {
  auto start = [&](Completion done) {
    handed.set_value(done);
    // The returned lambda is the abort hook; counting its calls shows whether the cancellation
    // reached the pending wait.
    return [&aborts] { ++aborts; };
  };
  co_return co_await CancellableWait<int>::wait(std::move(start));
}

// A result and a cancellation arrive at the same moment from two threads: exactly one wins, and
// the loser has no effect.
TEST(CancellableWaitConcurrencyTest, ExactlyOneOfResultAndCancellationWins) {
  int valuesWon = 0, cancellationsWon = 0;
  for (int round = 0; round < 200; ++round) {
    std::promise<Completion> handed;
    std::atomic<int> aborts{0};
    std::promise<std::pair<std::optional<int>, bool>> outcome;
    const Job job = runWithCompletion(dispatch::ioDispatcher(), handOutCompletion(handed, aborts),
                                      [&outcome](std::optional<int> value, std::exception_ptr error) {
                                        outcome.set_value({value, isCancellation(error)});
                                      });
    auto completionFuture = handed.get_future();
    // The completion is handed out only from inside start, so by the time the race begins the task
    // is already in its wait.
    ASSERT_EQ(completionFuture.wait_for(kSafetyNet), std::future_status::ready);
    const Completion completion = completionFuture.get();

    std::atomic<bool> resumeWon{false};
    // Resume and cancel run at once; resume's bool records whether its value was the first
    // delivery.
    std::thread resumer([&] { resumeWon = completion.resume(round); });
    job.cancel();
    resumer.join();

    auto result = outcome.get_future();
    ASSERT_EQ(result.wait_for(kSafetyNet), std::future_status::ready);
    const auto [value, cancelled] = result.get();
    // If resume won, the round number reaches the callback and the hook never ran; otherwise the
    // task ended cancelled with no value and the hook ran exactly once.
    if (resumeWon) {
      ++valuesWon;
      EXPECT_EQ(value, round);
      EXPECT_EQ(aborts.load(), 0);
    } else {
      ++cancellationsWon;
      EXPECT_TRUE(cancelled);
      EXPECT_FALSE(value.has_value());
      EXPECT_EQ(aborts.load(), 1);
    }
    // Waiting here keeps the promises and counters of this round alive until the job is done with
    // them.
    ASSERT_TRUE(job.waitForCompletion(kSafetyNet));
  }
  EXPECT_EQ(valuesWon + cancellationsWon, 200);
}

}  // namespace
}  // namespace vornik::platform::async
