/*
 * Tests the request wrapper and the retry loop by running coroutine blocks to completion on the IO
 * dispatcher. RecordingMiddleware records the statuses and payloads it sees, failingWith builds
 * blocks that throw a chosen error, and failureOf captures whatever a call raises. The cases check
 * the order of failure classification, attempt counts and drawn wait bounds, and nextBackoffDelay
 * arithmetic.
 */
#include "vornik/shared/common/networking/VornikNetworkRequest.h"

#include <gtest/gtest.h>

#include "vornik/platform/async/Run.h"

#include <limits>
#include <stdexcept>

#include "vornik/platform/net/HttpTransportError.h"
#include "vornik/shared/common/serialization/SerializationException.h"

namespace vornik::sdk::networking {
namespace {

// Blocks for up to 30 s, and exceptions from the task propagate to the caller.
template <class T>
T run(asio::awaitable<T> task) {
  return platform::async::runBlocking(platform::dispatch::ioDispatcher(), std::move(task), std::chrono::seconds(30));
}

// onError records the status and yields a fixed replacement. onSuccess records the payload before
// it may throw, so the payload is kept even in the failure case.
class RecordingMiddleware final : public VornikNetworkResponseMiddleware {
 public:
  asio::awaitable<std::exception_ptr> onError(const ResponseException& exception) override {
    errors.push_back(exception.response().status);
    co_return replacement;
  }
  asio::awaitable<void> onSuccess(std::any data) override {
    successes.push_back(std::move(data));
    if (failOnSuccess) throw std::runtime_error("middleware failed");
    co_return;
  }
  std::vector<int> errors;
  std::vector<std::any> successes;
  // A distinct pointer, so tests can check that exactly this failure is the one raised.
  std::exception_ptr replacement = std::make_exception_ptr(std::logic_error("from onError"));
  bool failOnSuccess = false;
};

template <class T>
using Block = std::function<asio::awaitable<data::VornikDataResponse<T>>()>;

// The unreachable co_return makes the lambda a coroutine, so the error travels through the
// awaitable to the code awaiting it.
template <class T, class E>
Block<T> failingWith(E error) {
  return [error]() -> asio::awaitable<data::VornikDataResponse<T>> {
    throw error;
    co_return data::VornikDataResponse<T>(T{});
  };
}

// Yields a null pointer when the action does not throw.
std::exception_ptr failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// An empty optional is still a success and reaches onSuccess unchanged.
TEST(VornikNetworkRequestTest, SuccessGoesThroughOnSuccess) {
  auto middleware = std::make_shared<RecordingMiddleware>();
  Block<std::optional<int>> absent = []() -> asio::awaitable<data::VornikDataResponse<std::optional<int>>> {
    co_return data::VornikDataResponse<std::optional<int>>(std::nullopt);
  };
  EXPECT_EQ(run(vornikNetworkRequest<std::optional<int>>(middleware, absent)), std::nullopt);
  ASSERT_EQ(middleware->successes.size(), 1u);
  EXPECT_EQ(std::any_cast<std::optional<int>>(middleware->successes[0]), std::nullopt);
  EXPECT_TRUE(middleware->errors.empty());
}

// The 404 reaches onError once, and the request raises the very exception_ptr that onError
// returned.
TEST(VornikNetworkRequestTest, ErrorStatusRaisesWhatOnErrorReturns) {
  auto middleware = std::make_shared<RecordingMiddleware>();
  const auto failure = failureOf([&] {
    run(vornikNetworkRequest<int>(middleware, failingWith<int>(ClientRequestException(
                                                  platform::net::HttpResponse(404, {}, {}), "GET", "https://x/"))));
  });
  EXPECT_EQ(failure, middleware->replacement);
  EXPECT_EQ(middleware->errors, std::vector<int>{404});
}

// None of these reach onError. SDK errors and cancellation pass unchanged, while transport,
// decoding and onSuccess failures become VornikNetworkError with the failure as cause.
TEST(VornikNetworkRequestTest, FailuresAreClassified) {
  const data::VornikAPIError apiError(401, "r", "m", "t", "u");
  const struct {
    const char* name;
    Block<int> block;
    bool failOnSuccess;
    bool becomesNetworkError;
  } cases[] = {
      {"SDK error passes unchanged", failingWith<int>(apiError), false, false},
      {"cancellation passes unchanged", failingWith<int>(platform::CancellationException()), false, false},
      {"transport failure", failingWith<int>(platform::net::HttpTransportError(
                                platform::net::HttpTransportError::Kind::requestTimeout, "timed out")),
       false, true},
      {"undecodable answer", failingWith<int>(serialization::JsonDecodingException("bad")), false, true},
      {"onSuccess failure",
       []() -> asio::awaitable<data::VornikDataResponse<int>> { co_return data::VornikDataResponse<int>(1); }, true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto middleware = std::make_shared<RecordingMiddleware>();
    middleware->failOnSuccess = c.failOnSuccess;
    const auto failure = failureOf([&] { run(vornikNetworkRequest<int>(middleware, c.block)); });
    ASSERT_TRUE(failure);
    EXPECT_TRUE(middleware->errors.empty());
    // A failure of any other type escapes these handlers and fails the test.
    try {
      std::rethrow_exception(failure);
    } catch (const data::VornikNetworkError& e) {
      EXPECT_TRUE(c.becomesNetworkError);
      EXPECT_EQ(e.message(), "Unknown error occurred");
      EXPECT_TRUE(e.cause());
    } catch (const data::VornikAPIError& e) {
      EXPECT_FALSE(c.becomesNetworkError);
      EXPECT_EQ(e.requestId(), "r");
    } catch (const platform::CancellationException&) {
      EXPECT_FALSE(c.becomesNetworkError);
    }
  }
}

// With delay 100, factor 2 and cap 1000, three retries draw bounds 100, 200 and 400. No retry
// means one attempt and no draw. The random source returns 0, so no real waiting happens.
TEST(VornikNetworkRequestWithRetryTest, AttemptsAndWaits) {
  const struct {
    const char* name;
    std::int32_t maxRetries;
    int expectedAttempts;
    std::vector<std::int64_t> expectedBounds;
  } cases[] = {
      {"no retry", 0, 1, {}},
      {"three retries", 3, 4, {100, 200, 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int attempts = 0;
    std::vector<std::int64_t> bounds;
    std::function<asio::awaitable<int>()> block = [&]() -> asio::awaitable<int> {
      throw std::runtime_error("attempt " + std::to_string(++attempts));
      co_return 0;
    };
    BackoffRandom random = [&](std::int64_t upper) {
      bounds.push_back(upper);
      return std::int64_t{0};
    };
    try {
      run(vornikNetworkRequestWithRetryAndBackoff<int>(c.maxRetries, 100, 1000, 2.0, block, random));
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      // The message names the last attempt, showing that the final failure is raised unchanged.
      EXPECT_EQ(std::string(e.what()), "attempt " + std::to_string(c.expectedAttempts));
    }
    EXPECT_EQ(attempts, c.expectedAttempts);
    EXPECT_EQ(bounds, c.expectedBounds);
  }
}

// Unlike the request wrapper, the retry loop also retries SDK errors: two 500 errors, then 42 on
// the third attempt. Cancellation stops the loop after one attempt.
TEST(VornikNetworkRequestWithRetryTest, SucceedsAfterFailuresAndNeverRetriesCancellation) {
  int attempts = 0;
  std::function<asio::awaitable<int>()> flaky = [&]() -> asio::awaitable<int> {
    if (++attempts < 3) throw data::VornikAPIError(500, "r", "m", "t", "u");
    co_return 42;
  };
  BackoffRandom zero = [](std::int64_t) { return std::int64_t{0}; };
  EXPECT_EQ(run(vornikNetworkRequestWithRetryAndBackoff<int>(3, 100, 1000, 2.0, flaky, zero)), 42);
  EXPECT_EQ(attempts, 3);

  attempts = 0;
  std::function<asio::awaitable<int>()> cancelled = [&]() -> asio::awaitable<int> {
    ++attempts;
    throw platform::CancellationException();
    co_return 0;
  };
  EXPECT_THROW(run(vornikNetworkRequestWithRetryAndBackoff<int>(3, 100, 1000, 2.0, cancelled, zero)),
               platform::CancellationException);
  EXPECT_EQ(attempts, 1);
}

// Exercises capping, exact products, truncation, NaN and saturation, plus defaultBackoffRandom's
// rejection of negative bounds and the 0..5 range.
TEST(VornikNetworkRequestWithRetryTest, NextDelay) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::int64_t delay;
    double factor;
    std::int64_t maxDelay;
    std::int64_t expected;
  } cases[] = {
      {/*delay=*/600, /*factor=*/2.0, /*maxDelay=*/1000, /*expected=*/1000},
      {1000, 2.0, 1000, 1000},
      {100, 2.0, 1000, 200},
      {100, 1.55, 1000, 155},
      {3, 0.5, 1000, 1},  // truncated toward zero
      {100, std::numeric_limits<double>::quiet_NaN(), 1000, 0},
      {kMax, 4.0, kMax, kMax},  // saturates
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nextBackoffDelay(c.delay, c.factor, c.maxDelay), c.expected) << c.delay << " x " << c.factor;
  }
  EXPECT_THROW(defaultBackoffRandom(-1), platform::InvalidArgumentException);
  const auto drawn = defaultBackoffRandom(5);
  EXPECT_GE(drawn, 0);
  EXPECT_LE(drawn, 5);
}

}  // namespace
}  // namespace vornik::sdk::networking
