#include "vornik/platform/async/Delay.h"

#include <asio/error.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <system_error>

#include "vornik/platform/async/CancellationException.h"

namespace vornik::platform::async {

asio::awaitable<void> delay(std::chrono::milliseconds duration) {
  if (duration <= std::chrono::milliseconds::zero()) co_return;
  // The timer adds the span to "now" with saturation, but the span itself must first fit the
  // clock's finer duration type: longer spans are cut to about 146 years.
  constexpr auto kLongest = std::chrono::duration_cast<std::chrono::milliseconds>(asio::steady_timer::duration::max()) / 2;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(std::min(duration, kLongest));
  std::error_code error;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
  if (error == asio::error::operation_aborted) throw CancellationException();
  if (error) throw std::system_error(error);
}

}  // namespace vornik::platform::async
