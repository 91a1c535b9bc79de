// A supervising owner of tasks: one failed task does not cancel the others.
#pragma once

#include <asio/awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "vornik/platform/Export.h"
#include "vornik/platform/async/Job.h"
#include "vornik/platform/dispatch/Dispatcher.h"

namespace vornik::platform::async {

/// Owns the tasks that it launches on one dispatcher, each on its own strand.
///
/// Supervising: a task that fails ends alone; its failure goes to the failure handler (or, without
/// one, to stderr) and never ends the process. A cancellation is not a failure. Thread-safe.
class VORNIK_PLATFORM_EXPORT TaskScope {
 public:
  /// Called with the failure of a task (never a cancellation), on that task's strand (a thread of
  /// the scope's dispatcher). An exception that it raises is written to stderr and dropped.
  using FailureHandler = std::function<void(std::exception_ptr)>;

  explicit TaskScope(dispatch::Dispatcher dispatcher, FailureHandler onFailure = nullptr);
  /// Cancels every task that is still running and returns without waiting for them: tasks must
  /// not depend on objects that die with the scope's owner unless they hold them safely.
  ~TaskScope();
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;

  /// Starts `task` on a new strand of the dispatcher and returns its handle at once; the task
  /// never runs inline in the caller. Its result, if any, is dropped. After cancel(), answers a
  /// job that is already cancelled and whose body never runs.
  template <typename T>
  Job launch(asio::awaitable<T> task) {
    std::shared_ptr<detail::JobState> job = admit();
    detail::start(job, std::move(task), [state = state_, job](std::exception_ptr error, auto&&) noexcept {
      taskEnded(state, job, std::move(error));
    });
    return Job(std::move(job));
  }

  /// Cancels every task of the scope and every task launched later. Any thread; returns at once.
  void cancel();
  bool isCancelled() const;
  const dispatch::Dispatcher& dispatcher() const noexcept { return dispatcher_; }

 private:
  struct State;

  std::shared_ptr<detail::JobState> admit();
  static void taskEnded(const std::shared_ptr<State>& state, const std::shared_ptr<detail::JobState>& job,
                        std::exception_ptr error) noexcept;

  dispatch::Dispatcher dispatcher_;
  std::shared_ptr<State> state_;
};

}  // namespace vornik::platform::async
