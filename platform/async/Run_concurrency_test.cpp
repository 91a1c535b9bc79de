/*
 * Exercises runWithCompletion, runBlocking and withDispatcher across the I/O pool and the main
 * dispatcher's thread. Every wait is a future or waitForCompletion bounded by kSafetyNet, so a
 * hang fails the test instead of stalling it. Small coroutines supply a value, a failure raised
 * after a suspension, an hour-long delay that only cancellation ends, and a result that can only
 * be moved.
 */
#include "vornik/platform/async/Run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "vornik/platform/async/Delay.h"

namespace vornik::platform::async {
namespace {

using namespace std::chrono_literals;
using dispatch::ioDispatcher;
using dispatch::mainDispatcher;
// Bound for every wait in these tests; a task that never answers fails the check after 30 seconds.
constexpr auto kSafetyNet = std::chrono::milliseconds(30s);

asio::awaitable<int> answer(int value) {
  co_await delay(1ms);
  co_return value;
}

asio::awaitable<int> failWith(std::string message) {
  // The throw comes after a suspension, so the failure travels through the running task to its
  // handler.
  co_await delay(0ms);
  throw std::runtime_error(message);
}

// In these tests this ends only through cancellation.
asio::awaitable<int> waitAnHour() {
  co_await delay(1h);
  co_return 0;
}

asio::awaitable<void> nothing() { co_return; }

// Everything one completion handler saw.
struct Calls {
  // Atomic because the handler runs on a pool thread; the plain fields are read only after
  // waitForCompletion, which returns after the handler has.
  std::atomic<int> count{0};
  std::optional<int> value;
  std::exception_ptr error;
  bool onPoolThread = false;
  std::promise<void> first;
};

TEST(RunConcurrencyTest, CompletionHandlerIsCalledExactlyOnceWithValueOrError) {
  // The error column holds describeException's text, empty when no exception arrived.
  const struct {
    const char* name;
    std::function<asio::awaitable<int>()> task;
    bool cancel;
    std::optional<int> value;
    std::string error;
  } cases[] = {
      {"value", [] { return answer(42); }, /*cancel=*/false, /*value=*/42, /*error=*/""},
      {"failure", [] { return failWith("broken"); }, /*cancel=*/false, /*value=*/std::nullopt, /*error=*/"broken"},
      {"cancelled", [] { return waitAnHour(); }, /*cancel=*/true, /*value=*/std::nullopt,
       /*error=*/"vornik.platform.CancellationException: The task was cancelled"},
  };
  for (const auto& c : cases) {
    Calls calls;
    const Job job = runWithCompletion(ioDispatcher(), c.task(), [&calls](std::optional<int> v, std::exception_ptr e) {
      calls.value = v;
      calls.error = e;
      calls.onPoolThread = !dispatch::isMainThread();
      // Only the first call sets the promise, since a second set_value would throw; the count
      // still records any extra call.
      if (calls.count.fetch_add(1) == 0) calls.first.set_value();
    });
    // Cancelled right after start: the task may not have begun, in which case its body never runs,
    // yet the handler still gets CancellationException.
    if (c.cancel) job.cancel();
    ASSERT_TRUE(job.waitForCompletion(kSafetyNet)) << c.name;
    // wait_for(0s) checks, without waiting, that the handler had already run when completion was
    // reported.
    ASSERT_EQ(calls.first.get_future().wait_for(0s), std::future_status::ready) << c.name;
    EXPECT_EQ(calls.count.load(), 1) << c.name;
    EXPECT_EQ(calls.value, c.value) << c.name;
    EXPECT_EQ(calls.error ? describeException(calls.error) : "", c.error) << c.name;
    // The handler runs on the I/O dispatcher's strand, whose threads are not the main thread.
    EXPECT_TRUE(calls.onPoolThread) << c.name;
  }
}

TEST(RunConcurrencyTest, VoidTaskReportsNullErrorOnSuccessAndHandlerFailureIsContained) {
  std::promise<std::exception_ptr> outcome;
  runWithCompletion(mainDispatcher(), nothing(), [&outcome](std::exception_ptr error) {
    outcome.set_value(error);
    // The throw goes to reportDroppedFailure; the runBlocking below shows that the main queue
    // still runs after it.
    throw std::runtime_error("handler fails; expected in this test");
  });
  auto result = outcome.get_future();
  ASSERT_EQ(result.wait_for(kSafetyNet), std::future_status::ready);
  EXPECT_EQ(result.get(), nullptr);
  EXPECT_NO_THROW(runBlocking(mainDispatcher(), nothing(), kSafetyNet)) << "the main queue still runs";
}

// Neither default-constructible nor copyable.
struct Token {
  explicit Token(int v) : value(std::make_unique<int>(v)) {}
  std::unique_ptr<int> value;
};

asio::awaitable<Token> makeToken(int value) {
  co_await delay(0ms);
  co_return Token(value);
}

TEST(RunConcurrencyTest, RunBlockingAnswersTheResultOrRaisesTheFailure) {
  EXPECT_EQ(runBlocking(ioDispatcher(), answer(5)), 5);
  // Token cannot be copied, so this checks that runBlocking moves the value out.
  EXPECT_EQ(*runBlocking(mainDispatcher(), makeToken(9), kSafetyNet).value, 9);
  EXPECT_THROW(runBlocking(ioDispatcher(), failWith("x"), kSafetyNet), std::runtime_error);
}

asio::awaitable<void> delayAnHourAndRecord(std::atomic<bool>& started, std::atomic<bool>& cancelled) {
  started = true;
  try {
    co_await delay(1h);
  } catch (const CancellationException&) {
    cancelled = true;
    throw;
  }
}

TEST(RunConcurrencyTest, RunBlockingCancelsATaskThatOutlivesTheTimeoutAndWaitsForItsEnd) {
  std::atomic<bool> started{false}, cancelled{false};
  // After 50ms, runBlocking cancels the task, waits for it to end, and then raises
  // IllegalStateException.
  EXPECT_THROW(runBlocking(ioDispatcher(), delayAnHourAndRecord(started, cancelled), 50ms), IllegalStateException);
  // On a loaded machine the timeout may pass before the task starts; then its body never runs.
  EXPECT_EQ(cancelled.load(), started.load());
}

TEST(RunConcurrencyTest, RunBlockingOnTheMainQueueFromItsOwnThreadIsRefused) {
  std::promise<bool> refused;
  // This handler runs on the main thread, so checkMayBlockOn refuses before any job is made.
  mainDispatcher().post([&refused] {
    try {
      runBlocking(mainDispatcher(), nothing());
      refused.set_value(false);
    } catch (const IllegalStateException&) {
      refused.set_value(true);
    }
  });
  auto result = refused.get_future();
  ASSERT_EQ(result.wait_for(kSafetyNet), std::future_status::ready);
  EXPECT_TRUE(result.get());
}

asio::awaitable<bool> onMain() {
  co_await delay(0ms);
  co_return dispatch::isMainThread();
}

asio::awaitable<std::string> hopToMainAndBack() {
  // The child runs on the main thread; the check right after confirms the caller came back to an
  // I/O pool thread.
  const bool childOnMain = co_await withDispatcher(mainDispatcher(), onMain());
  const bool backOnPool = !dispatch::isMainThread();
  std::string failure;
  try {
    // The child's std::runtime_error reaches the caller unchanged.
    co_await withDispatcher(mainDispatcher(), failWith("child failed"));
  } catch (const std::runtime_error& e) {
    failure = e.what();
  }
  co_return std::string(childOnMain ? "child on main" : "child elsewhere") + ", " +
      (backOnPool ? "caller back on pool" : "caller moved") + ", " + failure;
}

TEST(RunConcurrencyTest, WithDispatcherRunsTheChildThereAndResumesTheCallerAtHome) {
  EXPECT_EQ(runBlocking(ioDispatcher(), hopToMainAndBack(), kSafetyNet),
            "child on main, caller back on pool, child failed");
}

struct ChildLog {
  std::atomic<bool> started{false};
  std::atomic<bool> endedCancelled{false};
  std::promise<void> waiting;
};

asio::awaitable<void> childWaitsAnHour(ChildLog& log) {
  // Tells the test that the child's body has begun, so the parent is inside withDispatcher when it
  // is cancelled.
  log.waiting.set_value();
  try {
    co_await delay(1h);
  } catch (const CancellationException&) {
    log.endedCancelled = true;
    throw;
  }
}

asio::awaitable<void> parentWaitsForChild(ChildLog& log, std::atomic<bool>& childEndedFirst) {
  try {
    co_await withDispatcher(mainDispatcher(), childWaitsAnHour(log));
  } catch (...) {
    // True only if the child had already caught its cancellation when the parent's wait ended,
    // showing that withDispatcher waited for it.
    childEndedFirst = log.endedCancelled.load();
    throw;
  }
}

TEST(RunConcurrencyTest, CancellingTheCallerCancelsTheChildAndWaitsForIt) {
  ChildLog log;
  std::atomic<bool> childEndedFirst{false};
  std::promise<std::exception_ptr> outcome;
  const Job parent = runWithCompletion(ioDispatcher(), parentWaitsForChild(log, childEndedFirst),
                                       [&outcome](std::exception_ptr error) { outcome.set_value(error); });
  ASSERT_EQ(log.waiting.get_future().wait_for(kSafetyNet), std::future_status::ready);
  // Cancels only the parent; withDispatcher's hook forwards the cancellation to the child.
  parent.cancel();
  auto result = outcome.get_future();
  ASSERT_EQ(result.wait_for(kSafetyNet), std::future_status::ready);
  // isCancellation accepts either CancellationException or asio's operation_aborted.
  EXPECT_TRUE(isCancellation(result.get()));
  EXPECT_TRUE(childEndedFirst.load());
}

}  // namespace
}  // namespace vornik::platform::async
