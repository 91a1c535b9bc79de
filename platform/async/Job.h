// Handle of a running task, and the one routine that starts every task of the runtime.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/async/CancellableWait.h"
#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/dispatch/Dispatcher.h"

namespace vornik::platform::async {
namespace detail {

/// Shared state of one task: its strand, its cancellation signal and its completion.
/// Internal: reach it through Job, TaskScope and the helpers of Run.h.
class VORNIK_PLATFORM_EXPORT JobState : public std::enable_shared_from_this<JobState> {
 public:
  /// A job that will run on a new strand of `dispatcher`.
  static std::shared_ptr<JobState> create(const dispatch::Dispatcher& dispatcher);
  explicit JobState(asio::any_io_executor strand);
  JobState(const JobState&) = delete;
  JobState& operator=(const JobState&) = delete;

  const asio::any_io_executor& executor() const noexcept { return strand_; }

  // Any thread, idempotent. The signal is emitted on the strand, the only place it is touched.
  void cancel();
  bool isCancelRequested() const noexcept { return cancelRequested_.load(std::memory_order_acquire); }
  bool isCompleted() const noexcept { return completed_.load(std::memory_order_acquire); }
  bool isCancelled() const noexcept;

  // Runs `callback` once the job completed: at once on the calling thread when it already has,
  // otherwise on the job's strand right after completion.
  void whenCompleted(std::function<void()> callback);
  bool waitForCompletion(std::chrono::milliseconds timeout);

  // For start() only, on the strand.
  asio::cancellation_slot slot() { return signal_.slot(); }
  void markCompleted(bool endedByCancellation);

 private:
  asio::any_io_executor strand_;
  asio::cancellation_signal signal_;
  std::atomic<bool> cancelRequested_{false};
  std::atomic<bool> completed_{false};
  std::atomic<bool> endedByCancellation_{false};
  std::mutex mutex_;
  std::condition_variable completion_;
  std::vector<std::function<void()>> callbacks_;
};

/// Writes a failure that nobody can receive to stderr (the process must never end for it).
VORNIK_PLATFORM_EXPORT void reportDroppedFailure(std::string_view where, const std::exception_ptr& error) noexcept;

template <typename T>
asio::awaitable<void> runInto(asio::awaitable<T> task, std::shared_ptr<std::optional<ValueOf<T>>> out) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    out->emplace();
  } else {
    out->emplace(co_await std::move(task));
  }
}

/// Starts `task` as the job `state` on its strand, never inline. `onDone(error, value)` runs once
/// on the strand when the task ended: `error` is null and `value` set on success; otherwise
/// `value` is empty and `error` the failure, a CancellationException for every cancellation.
/// Both are handed over (moved). The job counts as completed only after `onDone` returned.
/// A job cancelled before it started never runs its body. `onDone` must not throw.
template <typename T, typename OnDone>
void start(std::shared_ptr<JobState> state, asio::awaitable<T> task, OnDone onDone) {
  using Value = ValueOf<T>;
  asio::any_io_executor strand = state->executor();
  asio::post(strand, [state = std::move(state), task = std::move(task), onDone = std::move(onDone)]() mutable {
    if (state->isCancelRequested()) {
      onDone(std::make_exception_ptr(CancellationException()), std::optional<Value>());
      state->markCompleted(/*endedByCancellation=*/true);
      return;
    }
    auto out = std::make_shared<std::optional<Value>>();
    asio::cancellation_slot slot = state->slot();
    // co_spawn installs its cancellation handler here, on the strand where the signal is emitted.
    asio::co_spawn(
        state->executor(), runInto<T>(std::move(task), out),
        asio::bind_cancellation_slot(slot, [state, out, onDone = std::move(onDone)](std::exception_ptr error) mutable {
          // One more hop on the strand: by then asio has dropped its own copies of `error`, so the
          // receiver holds the last reference and the failure is never destroyed on this thread
          // while another one reads it (which the thread sanitizer cannot see through).
          asio::any_io_executor home = state->executor();
          asio::post(home, [state = std::move(state), out = std::move(out), onDone = std::move(onDone),
                              error = std::move(error)]() mutable {
            error = normalizeCancellation(std::move(error));
            const bool endedByCancellation = error && isCancellation(error);
            std::optional<Value> value;
            if (!error) value = std::move(*out);
            onDone(std::move(error), std::move(value));
            state->markCompleted(endedByCancellation);
          });
        }));
  });
}

}  // namespace detail

/// Handle of a running task; copies refer to the same task. Thread-safe.
///
/// Cancellation is asio terminal cancellation: the wait in which the task is suspended ends with
/// CancellationException, and every later `co_await` of the task raises asio's operation_aborted
/// (isCancellation() recognises both). Cleanup that must still wait after a cancellation first
/// does `co_await asio::this_coro::throw_if_cancelled(false);` — a task's signal fires only once,
/// so its later waits are not cancelled again.
class VORNIK_PLATFORM_EXPORT Job {
 public:
  /// Made by TaskScope::launch and runWithCompletion; `state` must not be null.
  explicit Job(std::shared_ptr<detail::JobState> state) : state_(std::move(state)) {}

  /// Requests cancellation; returns at once. Any thread; a second call, or a call after the task
  /// completed, does nothing.
  void cancel() const { state_->cancel(); }
  /// Neither completed nor asked to cancel.
  bool isActive() const noexcept { return !state_->isCompleted() && !state_->isCancelRequested(); }
  /// The task has ended: with a result, a failure or a cancellation.
  bool isCompleted() const noexcept { return state_->isCompleted(); }
  /// Cancellation was requested, or the task ended with a cancellation.
  bool isCancelled() const noexcept { return state_->isCancelled(); }

  /// Suspends the calling task until this job completed; returns at once when it has. Never
  /// raises the job's own failure. Raises CancellationException when the calling task is
  /// cancelled first (this job goes on).
  asio::awaitable<void> join() const;

  /// Blocks the calling thread until the job completed or `timeout` passed; true when it
  /// completed. For tests and shutdown: never call it on the job's own dispatcher thread.
  bool waitForCompletion(std::chrono::milliseconds timeout) const { return state_->waitForCompletion(timeout); }

  friend bool operator==(const Job& left, const Job& right) noexcept { return left.state_ == right.state_; }

 private:
  std::shared_ptr<detail::JobState> state_;
};

}  // namespace vornik::platform::async
