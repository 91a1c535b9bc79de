#include "vornik/platform/dispatch/Dispatcher.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vornik/platform/dispatch/DroppedFailures.h"
#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/foundation/UUID.h"
#include "vornik/testing/ChildProcess.h"

namespace vornik::platform::dispatch {
namespace {

constexpr auto kSafetyNet = std::chrono::seconds(30);

bool runsOnMainThread(const Dispatcher& dispatcher) {
  std::promise<bool> onMain;
  auto answer = onMain.get_future();
  dispatcher.post([&onMain] { onMain.set_value(isMainThread()); });
  if (answer.wait_for(kSafetyNet) != std::future_status::ready) throw std::runtime_error("posted work never ran");
  return answer.get();
}

TEST(DispatcherTest, SameDispatcherComparesEqual) {
  EXPECT_EQ(ioDispatcher(), ioDispatcher());
  EXPECT_EQ(mainDispatcher(), mainDispatcher());
  EXPECT_FALSE(ioDispatcher() == mainDispatcher());
  asio::io_context context;
  EXPECT_EQ(Dispatcher(context.get_executor()), Dispatcher(context.get_executor()));
  EXPECT_FALSE(Dispatcher(context.get_executor()) == mainDispatcher());
}

TEST(DispatcherTest, WorkRunsOnTheDispatchersOwnThreads) {
  EXPECT_FALSE(isMainThread());
  EXPECT_TRUE(runsOnMainThread(mainDispatcher()));
  EXPECT_FALSE(runsOnMainThread(ioDispatcher()));
}

TEST(DispatcherTest, MainQueueKeepsRunningAfterWorkThatThrows) {
  mainDispatcher().post([] { throw std::runtime_error("expected in this test"); });
  EXPECT_TRUE(runsOnMainThread(mainDispatcher()));
}

TEST(DispatcherTest, FailuresOfPostedWorkGoToTheHostsSink) {
  std::promise<std::string> reported;
  const DroppedFailureSink previous = setDroppedFailureSink([&](std::string_view where, const std::exception_ptr& error) {
    reported.set_value(std::string(where) + ": " + describeException(error));
  });
  ioDispatcher().post([] { throw std::runtime_error("expected in this test"); });
  auto text = reported.get_future();
  ASSERT_EQ(text.wait_for(kSafetyNet), std::future_status::ready);
  EXPECT_EQ(text.get(), "work posted to a dispatcher: expected in this test");
  setDroppedFailureSink(previous);
  // The default sink (the spdlog logger) takes over again; it must not throw.
  reportDroppedFailure("a test", std::make_exception_ptr(std::runtime_error("expected in this test")));
}

TEST(ThreadOwnerTest, OwnedThreadRunsItsBodyAndReportsWhatItRaises) {
  std::promise<std::string> reported;
  const DroppedFailureSink previous = setDroppedFailureSink([&](std::string_view where, const std::exception_ptr& error) {
    reported.set_value(std::string(where) + ": " + describeException(error));
  });
  const auto caller = std::this_thread::get_id();
  ASSERT_TRUE(startOwnedThread("vornik-test", "a test thread", [caller] {
    if (std::this_thread::get_id() != caller) throw std::runtime_error("expected in this test");
  }, {}));
  auto text = reported.get_future();
  ASSERT_EQ(text.wait_for(kSafetyNet), std::future_status::ready);
  EXPECT_EQ(text.get(), "a test thread: expected in this test");
  setDroppedFailureSink(previous);
  EXPECT_FALSE(isShuttingDown());
}

TEST(DispatcherTest, EmptyExecutorIsRejected) {
  EXPECT_THROW(Dispatcher{asio::any_io_executor()}, InvalidArgumentException);
}

// The process exits while the I/O dispatcher's threads keep drawing random ids with OpenSSL, whose
// exit handler frees its locks: the exit must stop them first (the child runs of this test).
TEST(DispatcherTest, ProcessExitsCleanlyWhileDispatcherThreadsUseOpenSsl) {
  if (std::getenv("VORNIK_EXIT_WHILE_WORKING") != nullptr) {
    // Short handlers that keep re-posting themselves, as coroutine steps do.
    static std::function<void()> draw = [] {
      for (int i = 0; i < 100; ++i) (void)randomUUIDString();
      ioDispatcher().post(draw);
    };
    for (int i = 0; i < 64; ++i) ioDispatcher().post(draw);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::exit(0);
  }
  for (int attempt = 0; attempt < 10; ++attempt) {
    const auto result = testing::runProcess(
        "/proc/self/exe", {"--gtest_filter=DispatcherTest.ProcessExitsCleanlyWhileDispatcherThreadsUseOpenSsl"},
        {"VORNIK_EXIT_WHILE_WORKING=1"});
    ASSERT_EQ(result.termSignal, 0) << "attempt " << attempt << ": " << result.errors;
    ASSERT_EQ(result.exitCode, 0) << result.errors;
  }
}

// Waits for a 1 ms timer on `executor` and answers what the wait ended with.
std::error_code waitForATimer(const asio::any_io_executor& executor) {
  std::promise<std::error_code> waited;
  asio::steady_timer timer(executor, std::chrono::milliseconds(1));
  timer.async_wait([&waited](std::error_code error) { waited.set_value(error); });
  auto outcome = waited.get_future();
  if (outcome.wait_for(kSafetyNet) != std::future_status::ready) std::_Exit(3);
  return outcome.get();
}

// A retry wait in a process that has run out of descriptors (a burst of connections) must not fail
// for want of one: the timers' reactor exists from the dispatcher's start.
TEST(DispatcherTest, ATimerNeedsNoDescriptorOnceTheDispatcherRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        (void)runsOnMainThread(ioDispatcher());
        {
          // The same wait on a context of its own first, so that the sanitizers' checks of its
          // types, which need descriptors, are done.
          asio::io_context own;
          auto guard = asio::make_work_guard(own);
          std::thread runner([&own] { own.run(); });
          const std::error_code error = waitForATimer(own.get_executor());
          guard.reset();
          runner.join();
          if (error) std::_Exit(4);
        }
        rlimit lowered{};
        if (::getrlimit(RLIMIT_NOFILE, &lowered) != 0) std::_Exit(2);
        lowered.rlim_cur = std::min<rlim_t>(lowered.rlim_cur, 512);
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) std::_Exit(2);
        while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
        }
        try {
          if (waitForATimer(ioDispatcher().executor())) std::_Exit(3);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "%s\n", e.what());
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vornik::platform::dispatch
