// Handle of a running task, and the one routine that starts every task of the runtime.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/async/CancellableWait.h"
#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/dispatch/DroppedFailures.h"

namespace vornik::platform::async {
namespace detail {

/// Receives the end of a task started by spawn(): null on success, else the failure.
using SpawnDone = std::function<void(std::exception_ptr error)>;

// Counts what of a job runs now and what it awaits elsewhere (see Job.cpp).
struct JobGate;

/// Shared state of one task: its strand, its cancellation signal and its completion.
/// Internal: reach it through Job, TaskScope and the helpers of Run.h.
///
/// A job on the I/O or the main dispatcher that has not ended when shutdown() stopped their
/// threads ends then with CancellationException: at once, on the thread that stopped, when none of
/// its work runs or can still run; otherwise it is asked to cancel and ends when that work has
/// returned (a handler on a thread the stop gave up on, a child task or posted work on a dispatcher
/// the stop does not own), on the thread where it returned. One started after the stop ends at
/// once, on the thread that starts it, without running its body.
class VORNIK_PLATFORM_EXPORT JobState : public std::enable_shared_from_this<JobState> {
 public:
  /// A job that will run on a new strand of `dispatcher`.
  static std::shared_ptr<JobState> create(const dispatch::Dispatcher& dispatcher);
  explicit JobState(const dispatch::Dispatcher& dispatcher);
  // A job without a strand, for one that never runs (made in a forked child).
  explicit JobState(asio::any_io_executor executor);
  ~JobState();
  JobState(const JobState&) = delete;
  JobState& operator=(const JobState&) = delete;

  // The job's strand behind its gate: every handler of the job runs through it.
  const asio::any_io_executor& executor() const noexcept { return executor_; }

  // The job whose handler runs on the calling thread, or null.
  static std::shared_ptr<JobState> current() noexcept;
  // Work of this job that runs elsewhere while it waits: a child job (`child`), or synchronous
  // work posted to another dispatcher (null). The stop answers this job only after childEnded().
  void childStarted(const std::shared_ptr<JobState>& child);
  void childEnded(const JobState* child) noexcept;

  // Any thread, idempotent. The signal is emitted on the strand, the only place it is touched.
  void cancel();
  bool isCancelRequested() const noexcept { return cancelRequested_.load(std::memory_order_acquire); }
  bool isCompleted() const noexcept { return completed_.load(std::memory_order_acquire); }
  bool isCancelled() const noexcept;

  // Runs `callback` once the job completed: at once on the calling thread when it already has,
  // otherwise on the job's strand right after completion.
  void whenCompleted(std::function<void()> callback);
  bool waitForCompletion(std::chrono::milliseconds timeout);

  // For spawn() only, on the strand.
  asio::cancellation_slot slot() { return signal_.slot(); }

  // For spawn() and the stop: the first call hands `error` (normalised) to the receiver given to
  // spawn() and completes the job; later calls do nothing. Any thread.
  void finish(std::exception_ptr error) noexcept;
  // For spawn(): stores its receiver; false when the job must end at once (the runtime stopped).
  bool admit(SpawnDone onDone);
  // Ends every job still open on the stopped dispatchers. For the stop only.
  static void finishAllOpen() noexcept;
  // For the gate: ends the job as cancelled once the stop has marked it and nothing of it runs.
  void endAtStop() noexcept;

 private:
  void markCompleted(bool endedByCancellation);

  std::shared_ptr<JobGate> gate_;
  asio::any_io_executor executor_;
  asio::cancellation_signal signal_;
  std::atomic<bool> cancelRequested_{false};
  std::atomic<bool> completed_{false};
  std::atomic<bool> endedByCancellation_{false};
  bool tracked_ = false;  // listed for the stop: a job on the I/O or main dispatcher
  bool refused_ = false;  // made after the stop: ends at once
  std::mutex mutex_;
  std::condition_variable completion_;
  std::vector<std::function<void()>> callbacks_;
  // Guarded by mutex_.
  SpawnDone onDone_;
  bool admitted_ = false;       // spawn() handed over onDone_
  bool delivered_ = false;      // finish() has handed over the outcome
  bool finishedEarly_ = false;  // finish() came before spawn(): the job ends as soon as spawned
  std::vector<std::pair<const JobState*, std::weak_ptr<JobState>>> children_;  // what the stop asks to cancel
};

template <typename T>
asio::awaitable<void> runInto(asio::awaitable<T> task, std::shared_ptr<std::optional<ValueOf<T>>> out) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    out->emplace();
  } else {
    out->emplace(co_await std::move(task));
  }
}

/// Starts `task` as the job `state` on its strand, never inline; the one place that spawns a
/// coroutine, compiled once. `onDone(error)` runs once on the strand when the task ended: null on
/// success, otherwise the failure, a CancellationException for every cancellation. The job counts
/// as completed only after `onDone` returned. A job cancelled before it started never runs its
/// body. `onDone` must not throw. On the I/O and main dispatchers, `onDone` runs with
/// CancellationException on the thread that stopped them for a job still open when their threads
/// stopped, and at once on the calling thread for a job started after that (see JobState).
VORNIK_PLATFORM_EXPORT void spawn(std::shared_ptr<JobState> state, asio::awaitable<void> task, SpawnDone onDone);

/// As spawn(), for a task with a result: `onDone(error, value)` gets `value` set on success and
/// empty otherwise; both are handed over (moved).
template <typename T, typename OnDone>
void start(std::shared_ptr<JobState> state, asio::awaitable<T> task, OnDone onDone) {
  using Value = ValueOf<T>;
  if constexpr (std::is_void_v<T>) {
    spawn(std::move(state), std::move(task), [onDone = std::move(onDone)](std::exception_ptr error) mutable {
      std::optional<Value> value;
      if (!error) value.emplace();
      onDone(std::move(error), std::move(value));
    });
  } else {
    auto out = std::make_shared<std::optional<Value>>();
    asio::awaitable<void> body = runInto<T>(std::move(task), out);
    spawn(std::move(state), std::move(body), [out, onDone = std::move(onDone)](std::exception_ptr error) mutable {
      std::optional<Value> value;
      if (!error) value = std::move(*out);
      onDone(std::move(error), std::move(value));
    });
  }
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
