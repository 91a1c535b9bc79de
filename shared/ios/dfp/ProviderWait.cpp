#include "vornik/shared/ios/dfp/ProviderWait.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <system_error>
#include <utility>

#include "vornik/platform/async/CancellableWait.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::sdk::dfp::detail {

using platform::async::CancellableWait;

asio::awaitable<std::optional<std::string>> awaitAnswer(std::function<void(AnswerSink)> send,
                                                        std::chrono::milliseconds limit) {
  // Far beyond any real limit, and far from the steady clock's overflow.
  constexpr std::chrono::milliseconds kLongest = std::chrono::hours(24 * 365 * 10);
  const auto executor = co_await asio::this_coro::executor;
  // Lives in this frame, on the task's executor: whichever way the wait ends, the frame's end
  // cancels the timer.
  asio::steady_timer timer(executor, std::min(limit, kLongest));
  auto start = [&timer, &send](CancellableWait<std::optional<std::string>>::Completion completion) {
    timer.async_wait([completion](const std::error_code& error) {
      if (!error) completion.resume(std::nullopt);
    });
    send([completion](std::optional<std::string> answer) { completion.resume(std::move(answer)); });
  };
  std::optional<std::string> answer = co_await CancellableWait<std::optional<std::string>>::wait(start);
  co_return answer;
}

std::chrono::milliseconds checkedWaitLimit(std::chrono::milliseconds limit) {
  if (limit <= std::chrono::milliseconds::zero()) {
    throw platform::InvalidArgumentException("The wait limit of a provider must be positive, not " +
                                             std::to_string(limit.count()) + " ms");
  }
  return limit;
}

}  // namespace vornik::sdk::dfp::detail
