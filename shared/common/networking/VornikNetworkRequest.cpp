/*
 * Provides the backoff arithmetic and the failure classifier that the request templates in the
 * header call. defaultBackoffRandom draws the wait, nextBackoffDelay grows the bound, and
 * classifyRequestFailure either rethrows a failure or hands back an error status for the
 * middleware.
 */
#include "vornik/shared/common/networking/VornikNetworkRequest.h"

#include <cmath>
#include <limits>
#include <random>

namespace vornik::sdk::networking {

std::int64_t defaultBackoffRandom(std::int64_t upperInclusive) {
  if (upperInclusive < 0 || upperInclusive == std::numeric_limits<std::int64_t>::max()) {
    throw platform::InvalidArgumentException("Invalid backoff delay: " + std::to_string(upperInclusive));
  }
  // One generator per thread, seeded once, so concurrent callers never share generator state.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return std::uniform_int_distribution<std::int64_t>(0, upperInclusive)(generator);
}

// Example: 600 × 2.0 = 1200 is capped at 1000, and 3 × 0.5 = 1.5 truncates to 1. The literal
// rounds to 2^63 as a double, so products at or beyond it saturate before the cast is reached.
std::int64_t nextBackoffDelay(std::int64_t delay, double factor, std::int64_t maxDelay) {
  const double next = static_cast<double>(delay) * factor;
  std::int64_t truncated = 0;
  if (std::isnan(next)) {
    truncated = 0;
  } else if (next >= 9223372036854775807.0) {
    truncated = std::numeric_limits<std::int64_t>::max();
  } else if (next <= -9223372036854775808.0) {
    truncated = std::numeric_limits<std::int64_t>::min();
  } else {
    truncated = static_cast<std::int64_t>(next);
  }
  return std::min(truncated, maxDelay);
}

namespace detail {

// The returned reference points into the exception object owned by `failure`.
const ResponseException& classifyRequestFailure(const std::exception_ptr& failure) {
  if (platform::isFatalError(failure)) std::rethrow_exception(failure);
  if (platform::isCancellation(failure)) std::rethrow_exception(platform::normalizeCancellation(failure));
  try {
    std::rethrow_exception(failure);
  } catch (const data::VornikError&) {
    throw;
  } catch (const ResponseException& errorStatus) {
    // The exception object lives as long as `failure`, which the caller keeps.
    return errorStatus;
  } catch (...) {
    throw data::VornikNetworkError(std::string(kUnknownErrorMessage), failure);
  }
}

}  // namespace detail
}  // namespace vornik::sdk::networking
