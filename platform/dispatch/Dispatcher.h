// Where asynchronous work runs: the process-wide I/O thread pool and the main serial queue.
#pragma once

#include <asio/any_io_executor.hpp>

#include <functional>

#include "vornik/platform/Export.h"

namespace vornik::platform::dispatch {

/// A place where tasks run: a copyable handle of an asio executor. Two dispatchers compare equal
/// when they wrap the same executor, so `ioDispatcher() == ioDispatcher()`.
///
/// Tasks of the async runtime (platform/async/) never run directly on a multi-threaded executor:
/// each task gets its own strand on the dispatcher, so one task runs on one thread at a time.
class VORNIK_PLATFORM_EXPORT Dispatcher {
 public:
  /// Wraps any executor, for example an io_context that a test drives itself.
  /// Raises InvalidArgumentException when `executor` has no target.
  explicit Dispatcher(asio::any_io_executor executor);

  /// The wrapped executor. Multi-threaded for the I/O dispatcher: wrap it in a strand before using
  /// it for anything that must not run concurrently.
  const asio::any_io_executor& executor() const noexcept { return executor_; }

  /// Runs `work` once on one of the dispatcher's threads and returns at once (never runs it inline).
  /// Two posted functions may run at the same time on the I/O dispatcher, never on the main one.
  /// An exception that `work` raises goes to reportDroppedFailure; an empty `work` is ignored.
  /// Once shutdown() (ThreadOwner.h) has begun, `work` is dropped unrun (destroyed here); work
  /// still queued when the dispatcher's threads stop is never run nor destroyed. Tasks and
  /// runBlocking (Run.h) still end then, with a cancellation: build on them what must be answered.
  void post(std::function<void()> work) const;

  friend bool operator==(const Dispatcher& left, const Dispatcher& right) noexcept {
    return left.executor_ == right.executor_;
  }

 private:
  asio::any_io_executor executor_;
};

/// Posts `work` to `dispatcher` as its post() does, for a completion that must be delivered exactly
/// once even when the stop drops it: when shutdown() (ThreadOwner.h) has begun before `work` ran
/// (it is then dropped unrun, or never runs from the stopped queue), `onDropped` runs instead, on
/// the thread that stops once the dispatchers' threads have ended (at once, on the calling thread,
/// when the stop has got that far already, or in a forked child). Exactly one of the two runs, at
/// most once; an exception either raises goes to reportDroppedFailure. An empty `work` is ignored.
/// `onDropped` must not block. Thread-safe.
VORNIK_PLATFORM_EXPORT void postCompletion(const Dispatcher& dispatcher, std::function<void()> work,
                                           std::function<void()> onDropped);

/// The process-wide pool of worker threads for blocking and background work: max(4, hardware
/// threads) threads, started on first use and stopped by shutdown() (ThreadOwner.h), which the
/// process's exit runs; asked for first after shutdown() began, it has no thread. Thread-safe.
VORNIK_PLATFORM_EXPORT Dispatcher ioDispatcher();

/// The process-wide main queue: one thread that runs posted work in order, started and stopped
/// as the I/O dispatcher's threads are. Thread-safe.
VORNIK_PLATFORM_EXPORT Dispatcher mainDispatcher();

/// True when the calling thread is the main dispatcher's thread. Does not start the main queue.
VORNIK_PLATFORM_EXPORT bool isMainThread() noexcept;

namespace detail {
/// True when `dispatcher` is the I/O or the main dispatcher, whose threads shutdown() stops.
VORNIK_PLATFORM_EXPORT bool stopsWithShutdown(const Dispatcher& dispatcher) noexcept;
}  // namespace detail

}  // namespace vornik::platform::dispatch
