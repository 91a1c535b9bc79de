// The request wrapper (answers through the host's middleware, failures mapped to a few errors) and
// the retry with randomised exponential backoff.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/async/Delay.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/data/VornikDataResponse.h"
#include "vornik/shared/common/data/VornikError.h"
#include "vornik/shared/common/networking/ResponseException.h"
#include "vornik/shared/common/networking/VornikNetworkResponseMiddleware.h"

namespace vornik::sdk::networking {

/// Message of the error that replaces every failure outside the SDK's own classes.
inline constexpr const char kUnknownErrorMessage[] = "Unknown error occurred";

/// A uniform random whole number from 0 to `upperInclusive`. Must be safe to call from any thread.
using BackoffRandom = std::function<std::int64_t(std::int64_t upperInclusive)>;

/// The default source: a non-cryptographic generator per thread. Raises InvalidArgumentException
/// for a negative bound or one so large that the range has no end.
VORNIK_SDK_EXPORT std::int64_t defaultBackoffRandom(std::int64_t upperInclusive);

/// `delay` × `factor` truncated toward zero (NaN gives 0, the 64-bit range saturates), capped at
/// `maxDelay`.
VORNIK_SDK_EXPORT std::int64_t nextBackoffDelay(std::int64_t delay, double factor, std::int64_t maxDelay);

namespace detail {

/// Rethrows `failure` after classifying it: fatal errors, cancellations (as CancellationException)
/// and SDK errors pass unchanged; anything but an error status becomes VornikNetworkError with the
/// failure as cause. Returns normally only for an error status, which it hands back.
VORNIK_SDK_EXPORT const ResponseException& classifyRequestFailure(const std::exception_ptr& failure);

}  // namespace detail

/// Runs one API call: awaits `block`, shows the envelope's data to `middleware.onSuccess`, and
/// yields it. Failures, tested in this order: a fatal error, a cancellation or an SDK error is
/// raised unchanged; an error status (ResponseException) goes to `middleware.onError`, and the
/// failure it yields is raised; anything else raises VornikNetworkError("Unknown error occurred")
/// with the failure as cause. A failure of `onError` itself reaches the caller unchanged.
/// Runs in the caller's task; `middleware` must not be null.
template <class T>
asio::awaitable<T> vornikNetworkRequest(std::shared_ptr<VornikNetworkResponseMiddleware> middleware,
                                        std::function<asio::awaitable<data::VornikDataResponse<T>>()> block) {
  std::exception_ptr failure;
  try {
    data::VornikDataResponse<T> envelope = co_await block();
    std::any data = envelope.data();
    co_await middleware->onSuccess(std::move(data));
    co_return std::move(envelope).data();
  } catch (...) {
    failure = std::current_exception();
  }
  const ResponseException& errorStatus = detail::classifyRequestFailure(failure);
  std::exception_ptr replacement = co_await middleware->onError(errorStatus);
  if (!replacement) replacement = failure;
  std::rethrow_exception(replacement);
}

/// Awaits `block` and yields its first result that does not fail. A fatal error or a cancellation
/// is raised at once; any other failure is retried up to `maxRetries` times, after a wait drawn
/// from 0 to the current delay (inclusive, milliseconds, cancellable); the delay then becomes
/// nextBackoffDelay(delay, factor, maxDelay). The last failure is raised unchanged. So at most
/// `maxRetries` + 1 attempts. `random` defaults to defaultBackoffRandom.
template <class T>
asio::awaitable<T> vornikNetworkRequestWithRetryAndBackoff(std::int32_t maxRetries, std::int64_t initialDelay,
                                                           std::int64_t maxDelay, double factor,
                                                           std::function<asio::awaitable<T>()> block,
                                                           BackoffRandom random = nullptr) {
  for (;;) {
    std::exception_ptr failure;
    try {
      co_return co_await block();
    } catch (...) {
      failure = std::current_exception();
    }
    if (platform::isFatalError(failure)) std::rethrow_exception(failure);
    if (platform::isCancellation(failure)) std::rethrow_exception(platform::normalizeCancellation(failure));
    if (maxRetries <= 0) std::rethrow_exception(failure);
    const std::int64_t wait = random ? random(initialDelay) : defaultBackoffRandom(initialDelay);
    co_await platform::async::delay(std::chrono::milliseconds(wait));
    initialDelay = nextBackoffDelay(initialDelay, factor, maxDelay);
    --maxRetries;
  }
}

}  // namespace vornik::sdk::networking
