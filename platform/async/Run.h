// Running an awaitable from outside a task (completion handler, blocking wait) and on another
// dispatcher from inside one.
#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "vornik/platform/Export.h"
#include "vornik/platform/async/CancellableWait.h"
#include "vornik/platform/async/Job.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform::async {

// The stop and a task's work. One rule: an operation is answered only when no part of its work
// runs or can still run. At the stop, a task whose work can never resume (suspended on a
// dispatcher that the stop has ended) is answered at once as cancelled, on the thread that stops.
// A task whose work still runs on a thread that the stop gave up on, or that awaits a child task
// (withDispatcher) or posted work (runOnDispatcher) on a dispatcher the stop does not own, is asked
// to cancel and answered as cancelled when that work returns or reaches a point where it can no
// longer run, on the thread where it does; the stop itself still returns within its bound. Work
// that never returns (a host's body blocked for ever, a host's dispatcher that never runs what it
// was given) leaves its task unanswered for ever, and the task's caller waiting. Once answered, a
// task's body is never resumed, nor is its frame destroyed.

/// Receives the outcome of runWithCompletion:
/// - `void(std::exception_ptr error)` for an awaitable<void>: `error` is null on success;
/// - `void(std::optional<T> value, std::exception_ptr error)` otherwise: exactly one is set.
template <typename T>
using CompletionHandler = std::conditional_t<std::is_void_v<T>, std::function<void(std::exception_ptr)>,
                                             std::function<void(std::optional<T>, std::exception_ptr)>>;

/// Runs `task` as a new task on `dispatcher` (on its own strand, never inline) and calls `handler`
/// exactly once with its result or failure, on that strand (a thread of `dispatcher`). A
/// cancellation arrives as CancellationException. An empty `handler` drops the outcome; an
/// exception that `handler` raises goes to reportDroppedFailure. Answers the task's handle,
/// through which the caller may cancel it.
/// On the I/O and main dispatchers, shutdown() (platform/dispatch/ThreadOwner.h) ends a task that
/// is still open when their threads have stopped, and `handler` gets CancellationException, but
/// only once no part of the task's work runs or can still run (see "The stop and a task's work"
/// below): whatever the task borrowed stays valid until `handler` was called. Started after that,
/// the task never runs and `handler` gets CancellationException at once, on the calling thread.
template <typename T>
Job runWithCompletion(const dispatch::Dispatcher& dispatcher, asio::awaitable<T> task,
                      std::type_identity_t<CompletionHandler<T>> handler) {
  std::shared_ptr<detail::JobState> job = detail::JobState::create(dispatcher);
  detail::start(job, std::move(task),
                [handler = std::move(handler)](std::exception_ptr error,
                                               std::optional<detail::ValueOf<T>> value) mutable noexcept {
                  if (!handler) return;
                  try {
                    if constexpr (std::is_void_v<T>) {
                      handler(std::move(error));
                    } else {
                      handler(std::move(value), std::move(error));
                    }
                  } catch (...) {
                    reportDroppedFailure("a completion handler", std::current_exception());
                  }
                });
  return Job(std::move(job));
}

namespace detail {
// Refuses to block the main dispatcher's thread on its own queue, which would never resume.
VORNIK_PLATFORM_EXPORT void checkMayBlockOn(const dispatch::Dispatcher& dispatcher);
}  // namespace detail

/// Runs `task` on `dispatcher` and blocks the calling thread until it ended; answers its result or
/// raises its failure (CancellationException for a cancellation). For tests, examples and
/// programs' entry points, not for code that runs in tasks. With a `timeout`, a task that has not
/// ended by then is cancelled, waited for (it must honour the cancellation: the task may refer to
/// the caller's frame, so this never returns while it runs) and IllegalStateException is raised.
/// Raises IllegalStateException when called on the main
/// dispatcher's thread with the main dispatcher, or with either of them once shutdown()
/// (platform/dispatch/ThreadOwner.h) has begun. A shutdown() while it waits (on another thread, or
/// from the task's own body) ends the wait with CancellationException once no part of the task's
/// work runs or can still run (see "The stop and a task's work" below): this never returns while
/// the body runs, so a body that never returns holds this call for ever, stop or not. Blocking a
/// pool thread on the I/O dispatcher works but holds that thread.
template <typename T>
T runBlocking(const dispatch::Dispatcher& dispatcher, asio::awaitable<T> task,
              std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
  using Value = detail::ValueOf<T>;
  detail::checkMayBlockOn(dispatcher);
  struct Outcome {
    std::exception_ptr error;
    std::optional<Value> value;
  };
  auto outcome = std::make_shared<Outcome>();
  std::shared_ptr<detail::JobState> job = detail::JobState::create(dispatcher);
  detail::start(job, std::move(task), [outcome](std::exception_ptr error, std::optional<Value> value) noexcept {
    outcome->error = std::move(error);
    outcome->value = std::move(value);
  });
  if (!timeout) {
    while (!job->waitForCompletion(std::chrono::hours(24))) {
    }
  } else if (!job->waitForCompletion(*timeout)) {
    // The task may refer to the caller's frame: it must end before this returns.
    job->cancel();
    while (!job->waitForCompletion(std::chrono::hours(24))) {
    }
    throw IllegalStateException("runBlocking: the task did not end within " + std::to_string(timeout->count()) +
                                " ms and was cancelled");
  }
  // markCompleted (under the job's mutex) follows onDone: the outcome is visible here.
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

/// Runs `task` as a child task on `dispatcher` and waits for it; the caller resumes on its own
/// executor with the child's result or failure. Cancelling the caller cancels the child and still
/// waits for the child to end, so the child never outlives the caller's frame; the caller then
/// raises what the child ended with (as a rule CancellationException). At the stop the caller is
/// answered only after the child (see "The stop and a task's work" above). Use this instead of a bare
/// `co_spawn(..., use_awaitable)`, whose cancellation would reach the child from the wrong thread.
template <typename T>
asio::awaitable<T> withDispatcher(dispatch::Dispatcher dispatcher, asio::awaitable<T> task) {
  using Value = detail::ValueOf<T>;
  auto core = std::make_shared<detail::WaitCore<Value>>(detail::OnCancellation::kForwardOnly);
  auto begin = [&dispatcher, &task, &core]() -> std::function<void()> {
    std::shared_ptr<detail::JobState> child = detail::JobState::create(dispatcher);
    // The caller is answered only after the child, which may use the caller's frame.
    std::shared_ptr<detail::JobState> caller = detail::JobState::current();
    if (caller) caller->childStarted(child);
    detail::start(child, std::move(task),
                  [core, caller, ended = child.get()](std::exception_ptr error, std::optional<Value> value) noexcept {
                    core->deliver(std::move(error), std::move(value));
                    if (caller) caller->childEnded(ended);
                  });
    return [child] { child->cancel(); };
  };
  std::optional<Value> value = co_await detail::asyncWait(core, begin);
  if constexpr (!std::is_void_v<T>) co_return std::move(*value);
}

/// Runs the synchronous `work` on `dispatcher` and resumes the caller on its own executor with
/// its outcome: one post there and one back, with no task of its own; at once, in place, when the
/// caller already runs on one of the dispatcher's threads. A cancellation of the caller skips work
/// that has not started (CancellationException); work that has started runs to its end and the
/// caller gets its outcome, so `work` may refer to the caller's frame; at the stop the caller is
/// answered only after `work` returned or was dropped unrun. `work` must not await.
VORNIK_PLATFORM_EXPORT asio::awaitable<void> runOnDispatcher(const dispatch::Dispatcher& dispatcher,
                                                             const std::function<void()>& work);

}  // namespace vornik::platform::async
