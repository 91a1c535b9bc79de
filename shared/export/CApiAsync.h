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

// Holds a host's callback table and calls its releaseContext once, when the last user is gone.
template <class Table>
class HostTable {
 public:
  explicit HostTable(const Table& table) : table_(table) {}
  ~HostTable() {
    if (table_.releaseContext != nullptr) table_.releaseContext(table_.context);
  }
  HostTable(const HostTable&) = delete;
  HostTable& operator=(const HostTable&) = delete;
  const Table& operator*() const { return table_; }
  const Table* operator->() const { return &table_; }

 private:
  Table table_;
};

template <class Table>
const Table& requireTable(const Table* table) {
  return *requireHandle(table, "callbacks");
}

inline void requireCallback(const void* callback, const char* name) {
  if (callback == nullptr) failNullArgument(name);
}

/// Calls an asynchronous function's completion once: the first call of any copy wins.
template <class Callback>
class Deliver {
 public:
  Deliver(Callback completion, void* context, Claim claim) : completion_(completion), context_(context), claim_(std::move(claim)) {}
  /// Calls the completion with `values` and `failure` (as a borrowed error) unless it ran already.
  template <class... Values>
  void operator()(const std::exception_ptr& failure, Values... values) const noexcept {
    if (claim_()) callWithError(completion_, context_, failure, values...);
  }

 private:
  Callback completion_;
  void* context_;
  Claim claim_;
};

/// The entry guard of an asynchronous VSSDK function. Does nothing for a NULL completion.
/// Otherwise runs `start(deliver)`, which checks the arguments and hands the work off; the work
/// ends by calling `deliver(failure, values...)`. When `start` raises, the completion receives the
/// failure with the `neutral` values (see platform::capi::runAsync): exactly one call on every path.
template <class Callback, class Start, class... Neutral>
void startAsync(Callback completion, void* context, Start&& start, Neutral... neutral) noexcept {
  if (completion == nullptr) return;
  runAsync([&](const Claim& claim) { start(Deliver<Callback>(completion, context, claim)); },
           [completion, context, neutral...](std::exception_ptr failure) noexcept {
             callWithError(completion, context, failure, neutral...);
           });
}

}  // namespace vornik::sdk::capi
