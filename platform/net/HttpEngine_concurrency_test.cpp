#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/platform/net/testing/EngineTestSupport.h"
#include "vornik/testing/FakeAuthApi.h"

namespace vornik::platform::net {
namespace {

using namespace std::chrono_literals;
using testing::runToEnd;
using testing::sendAndWait;
using testing::TrustTestCa;
using vornik::testing::FakeAnswer;
using vornik::testing::FakeAuthApi;
using vornik::testing::RecordedRequest;

// Generous bounds that only a hang reaches; a correct run ends far sooner.
constexpr auto kHang = 30s;

class HttpEngineConcurrencyTest : public ::testing::Test {
 protected:
  TrustTestCa trust_;
  FakeAuthApi api_;
};

TEST_F(HttpEngineConcurrencyTest, CancellationEndsAPendingRequestAtOnce) {
  // The server would answer only after 10 s; the outcome must arrive long before.
  api_.enqueue("GET", "/slow", FakeAnswer(200, "late").withDelay(10s));
  asio::io_context io;
  auto guard = asio::make_work_guard(io);
  std::thread runner([&] { io.run(); });
  asio::cancellation_signal signal;
  std::promise<std::exception_ptr> outcome;
  std::atomic<std::thread::id> resumedOn;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        try {
          co_await HttpEngine::shared().send(HttpRequest("GET", api_.url("/slow")));
          outcome.set_value(nullptr);
        } catch (...) {
          resumedOn = std::this_thread::get_id();
          outcome.set_value(std::current_exception());
        }
      },
      asio::bind_cancellation_slot(signal.slot(), asio::detached));
  ASSERT_TRUE(api_.waitForRequests(1, kHang));
  // Cancellation is emitted on the coroutine's executor.
  asio::post(io, [&] { signal.emit(asio::cancellation_type::terminal); });
  auto result = outcome.get_future();
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready) << "the cancelled request was not ended at once";
  EXPECT_THROW(std::rethrow_exception(result.get()), CancellationException);
  EXPECT_EQ(resumedOn.load(), runner.get_id());
  guard.reset();
  runner.join();

  // The engine goes on serving.
  api_.enqueue("GET", "/ok", FakeAnswer(200, "fine", "text/plain"));
  EXPECT_EQ(sendAndWait(HttpRequest("GET", api_.url("/ok"))).bodyText(), "fine");
}

TEST_F(HttpEngineConcurrencyTest, SixRequestsToOneHostAreInFlightTogetherAndTheRestWait) {
  constexpr std::size_t kRequests = 64;
  constexpr std::size_t kBound = HttpEngine::kMaxConnectionsPerHost;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t arrived = 0;
  std::size_t inside = 0;
  std::size_t mostInside = 0;
  // The first six are held until all six are in (a serialising engine would hang), then a little
  // longer, in which a seventh request would arrive if the engine let it.
  api_.respond("POST", "/echo", [&](const RecordedRequest& request) {
    std::unique_lock lock(mutex);
    ++arrived;
    mostInside = std::max(mostInside, ++inside);
    changed.notify_all();
    const bool together = changed.wait_for(lock, kHang, [&] { return arrived >= kBound; });
    changed.wait_for(lock, 200ms, [&] { return arrived > kBound; });
    --inside;
    if (!together) return FakeAnswer(503, "fewer requests arrived together than the bound");
    return FakeAnswer(200, request.body, "text/plain");
  });
  asio::io_context io;  // one thread runs every coroutine
  std::vector<std::future<std::string>> echoes;
  for (std::size_t i = 0; i < kRequests; ++i) {
    echoes.push_back(asio::co_spawn(
        io,
        [this, i]() -> asio::awaitable<std::string> {
          HttpRequest request("POST", api_.url("/echo"), {{"Content-Type", "text/plain"}});
          request.setBodyText("request " + std::to_string(i));
          const HttpResponse response = co_await HttpEngine::shared().send(std::move(request));
          co_return std::to_string(response.status) + " " + std::string(response.bodyText());
        },
        asio::use_future));
  }
  io.run();
  for (std::size_t i = 0; i < kRequests; ++i) EXPECT_EQ(echoes[i].get(), "200 request " + std::to_string(i));
  const std::lock_guard lock(mutex);
  EXPECT_EQ(mostInside, kBound);
}

// Lowers this process's descriptor limit to `limit`.
void limitDescriptors(rlim_t limit) {
  rlimit lowered{};
  if (::getrlimit(RLIMIT_NOFILE, &lowered) != 0) std::_Exit(20);
  lowered.rlim_cur = std::min(lowered.rlim_cur, limit);
  if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) std::_Exit(21);
}

TEST_F(HttpEngineConcurrencyTest, ABurstBeyondTheDescriptorLimitCompletes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        limitDescriptors(1024);
        api_.respond("GET", "/ping", [](const auto&) { return FakeAnswer(200, "pong", "text/plain"); });
        constexpr int kCalls = 2000;
        std::mutex mutex;
        std::string firstFailure;
        std::atomic<int> left{kCalls};
        std::promise<void> allDone;
        const auto done = [&](std::exception_ptr error, HttpResponse response) {
          if (error || response.status != 200) {
            const std::lock_guard lock(mutex);
            if (firstFailure.empty()) firstFailure = error ? describeException(error) : "a bad answer";
          }
          if (--left == 0) allDone.set_value();
        };
        for (int i = 0; i < kCalls; ++i) HttpEngine::shared().start(HttpRequest("GET", api_.url("/ping")), done);
        if (allDone.get_future().wait_for(kHang) != std::future_status::ready) std::_Exit(2);
        const std::lock_guard lock(mutex);
        if (!firstFailure.empty()) {
          std::fprintf(stderr, "%s\n", firstFailure.c_str());
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(HttpEngineConcurrencyTest, WithoutADescriptorLeftAConnectionFailsWithATextOfOurs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FakeAuthApi other;  // never reached before: a new connection is needed
        other.respond("GET", "/ping", [](const auto&) { return FakeAnswer(200, "pong", "text/plain"); });
        // An answer and a refused connection first take the paths of the call below once, so that
        // the sanitizers' checks of them, which need descriptors, are done.
        api_.respond("GET", "/ping", [](const auto&) { return FakeAnswer(200, "pong", "text/plain"); });
        if (sendAndWait(HttpRequest("GET", api_.url("/ping"))).status != 200) std::_Exit(4);
        try {
          sendAndWait(HttpRequest("GET", "https://127.0.0.1:1/"));
        } catch (const HttpTransportError& error) {
          (void)error.toString();
        }
        limitDescriptors(512);
        while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
        }
        try {
          sendAndWait(HttpRequest("GET", other.url("/ping")));
          std::_Exit(2);
        } catch (const HttpTransportError& error) {
          std::fprintf(stderr, "%s\n", error.toString().c_str());
          std::_Exit(error.kind() == HttpTransportError::Kind::connection ? 0 : 3);
        }
      },
      ::testing::ExitedWithCode(0), "no file descriptor left");
}

TEST_F(HttpEngineConcurrencyTest, EveryOutcomeArrivesExactlyOnceWhenCancellationRaces) {
  api_.respond("GET", "/fast", [](const auto&) { return FakeAnswer(200, "fast", "text/plain"); });
  constexpr int kRounds = 40;
  asio::io_context io;
  std::atomic<int> answered{0};
  std::atomic<int> cancelled{0};
  std::atomic<int> other{0};
  std::vector<std::unique_ptr<asio::cancellation_signal>> signals;
  for (int i = 0; i < kRounds; ++i) {
    signals.push_back(std::make_unique<asio::cancellation_signal>());
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          try {
            co_await HttpEngine::shared().send(HttpRequest("GET", api_.url("/fast")));
            ++answered;
          } catch (const CancellationException&) {
            ++cancelled;
          } catch (...) {
            ++other;
          }
        },
        asio::bind_cancellation_slot(signals.back()->slot(), asio::detached));
  }
  // Cancel every other request at a different moment: before it starts, just after, later.
  for (int i = 0; i < kRounds; i += 2) {
    asio::post(io, [&, i] {
      asio::post(io, [&, i] { signals[i]->emit(asio::cancellation_type::terminal); });
    });
  }
  // One thread runs the coroutines (cancellation is emitted on their executor); the race is with
  // the engine thread completing the same requests.
  io.run();
  EXPECT_EQ(answered + cancelled, kRounds);
  EXPECT_EQ(other, 0);
  EXPECT_GE(answered, kRounds / 2);
}

TEST_F(HttpEngineConcurrencyTest, LowLevelCancelCompletesOnTheEngineThread) {
  api_.enqueue("GET", "/slow", FakeAnswer(200, "late").withDelay(10s));
  std::promise<std::exception_ptr> outcome;
  const auto id = HttpEngine::shared().start(HttpRequest("GET", api_.url("/slow")),
                                             [&](std::exception_ptr error, HttpResponse) { outcome.set_value(error); });
  ASSERT_TRUE(api_.waitForRequests(1, kHang));
  HttpEngine::shared().cancel(id);
  HttpEngine::shared().cancel(id);  // a second cancel of the same transfer does nothing
  auto result = outcome.get_future();
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_THROW(std::rethrow_exception(result.get()), CancellationException);
}

TEST_F(HttpEngineConcurrencyTest, ShutdownEndsOpenTransfersAndRefusesNewOnes) {
  // A fresh process: the shutdown is for good.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        api_.respond("GET", "/fast", [](const auto&) { return FakeAnswer(200, "fast", "text/plain"); });
        api_.enqueue("GET", "/slow", FakeAnswer(200, "late").withDelay(10s));
        std::mutex mutex;
        std::set<std::thread::id> completedOn;
        std::promise<void> fastDone;
        std::atomic<int> outcomes{0};
        std::exception_ptr slowError;
        auto& engine = HttpEngine::shared();
        engine.start(HttpRequest("GET", api_.url("/fast")), [&](std::exception_ptr, HttpResponse) {
          const std::lock_guard lock(mutex);
          completedOn.insert(std::this_thread::get_id());
          fastDone.set_value();
        });
        fastDone.get_future().wait();
        engine.start(HttpRequest("GET", api_.url("/slow")), [&](std::exception_ptr error, HttpResponse) {
          const std::lock_guard lock(mutex);
          completedOn.insert(std::this_thread::get_id());
          slowError = error;
          ++outcomes;
        });
        if (!api_.waitForRequests(2, kHang)) std::_Exit(2);
        // Returns once the engine thread has ended: the open transfer has its outcome by then.
        dispatch::shutdown();
        bool cancelled = false;
        try {
          std::rethrow_exception(slowError);
        } catch (const CancellationException&) {
          cancelled = true;
        } catch (...) {
        }
        if (outcomes != 1 || !cancelled) std::_Exit(3);
        // Both completions ran on the one engine thread.
        if (completedOn.size() != 1 || completedOn.count(std::this_thread::get_id()) != 0) std::_Exit(4);
        try {
          engine.start(HttpRequest("GET", api_.url("/fast")), [](auto, auto) {});
          std::_Exit(5);
        } catch (const IllegalStateException&) {
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vornik::platform::net
