// Cancellable waiting for a span of time.
#pragma once

#include <asio/awaitable.hpp>

#include <chrono>

#include "vornik/platform/Export.h"

namespace vornik::platform::async {

/// Suspends the calling task for `duration` (steady clock) and resumes it on its own executor.
/// Zero or a negative duration returns at once without suspending. A cancellation of the task
/// ends the wait at once with CancellationException. Durations too large for the clock wait
/// "forever" (until cancelled) rather than overflow.
VORNIK_PLATFORM_EXPORT asio::awaitable<void> delay(std::chrono::milliseconds duration);

}  // namespace vornik::platform::async
