// Trampolines between the C interface's callbacks and the core's awaitables. Internal.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <asio/awaitable.hpp>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/shared/export/CApi.h"

namespace vornik::sdk::capi {

/// Calls `invoke` with a fresh host completion (borrowed for the call) and awaits its finish.
/// A cancellation of the awaiting task ends the wait at once; a later finish answers false.
asio::awaitable<HostValue> awaitHost(std::function<void(VSSDKHostCompletion*)> invoke);

/// Runs `task` on the I/O dispatcher and calls `deliver(value, failure)` exactly once on one of
/// its threads; `deliver` must not raise.
template <class T, class Deliver>
void startOnIo(asio::awaitable<T> task, Deliver deliver) {
  if constexpr (std::is_void_v<T>) {
    platform::async::runWithCompletion<void>(platform::dispatch::ioDispatcher(), std::move(task),
                                             [deliver = std::move(deliver)](std::exception_ptr failure) mutable {
                                               deliver(std::move(failure));
                                             });
  } else {
    platform::async::runWithCompletion<T>(
        platform::dispatch::ioDispatcher(), std::move(task),
        [deliver = std::move(deliver)](std::optional<T> value, std::exception_ptr failure) mutable {
          deliver(std::move(value), std::move(failure));
        });
  }
}

}  // namespace vornik::sdk::capi
