#include "vornik/platform/async/TaskScope.h"

#include <mutex>
#include <unordered_set>
#include <vector>

#include "vornik/platform/dispatch/ThreadOwner.h"

namespace vornik::platform::async {

struct TaskScope::State {
  explicit State(FailureHandler handler) : onFailure(std::move(handler)) {}

  const FailureHandler onFailure;
  std::mutex mutex;
  bool cancelled = false;
  std::unordered_set<std::shared_ptr<detail::JobState>> jobs;
};

TaskScope::TaskScope(dispatch::Dispatcher dispatcher, FailureHandler onFailure)
    : dispatcher_(std::move(dispatcher)), state_(std::make_shared<State>(std::move(onFailure))) {}

TaskScope::~TaskScope() { cancel(); }

// Registers the job before it starts, so that its end (possibly on another thread at once)
// always finds it registered.
std::shared_ptr<detail::JobState> TaskScope::admit() {
  std::shared_ptr<detail::JobState> job = detail::JobState::create(dispatcher_);
  if (dispatch::isForkedChild()) return job;  // ends at once, as cancelled
  std::lock_guard lock(state_->mutex);
  if (state_->cancelled) {
    job->cancel();
  } else {
    state_->jobs.insert(job);
  }
  return job;
}

void TaskScope::cancel() {
  if (dispatch::isForkedChild()) return;
  std::vector<std::shared_ptr<detail::JobState>> jobs;
  {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
    jobs.assign(state_->jobs.begin(), state_->jobs.end());
  }
  for (const auto& job : jobs) job->cancel();
}

bool TaskScope::isCancelled() const {
  if (dispatch::isForkedChild()) return true;  // nothing of it runs in a forked child
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

void TaskScope::taskEnded(const std::shared_ptr<State>& state, const std::shared_ptr<detail::JobState>& job,
                          std::exception_ptr error) noexcept {
  if (dispatch::isForkedChild()) return;  // a task started in a forked child ends as cancelled
  {
    std::lock_guard lock(state->mutex);
    state->jobs.erase(job);
  }
  if (!error || isCancellation(error)) return;
  if (!state->onFailure) {
    reportDroppedFailure("a task of a task scope", error);
    return;
  }
  try {
    state->onFailure(std::move(error));
  } catch (...) {
    reportDroppedFailure("the failure handler of a task scope", std::current_exception());
  }
}

}  // namespace vornik::platform::async
