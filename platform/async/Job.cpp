#include "vornik/platform/async/Job.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <pthread.h>

#include <unordered_map>

#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::platform::async {
namespace detail {
namespace {

// The jobs on the I/O and main dispatchers that may still be open: what the stop ends.
struct OpenJobs {
  std::mutex mutex;
  bool stopped = false;  // the stop ended them: later jobs end at once
  std::unordered_map<const JobState*, std::weak_ptr<JobState>> jobs;
};

OpenJobs& openJobs() {
  static NoDestructor<OpenJobs> instance;
  return *instance;
}

// A forked child has no thread to run the parent's jobs: it forgets them unended (they are the
// parent's to answer) and ends its own at once, made without a strand: making or destroying a
// strand locks asio's strand service, which a parent's thread may have held at the fork (a job
// destroyed in the child leaks its strand).
void lockJobsForFork() { openJobs().mutex.lock(); }
void unlockJobsInParent() { openJobs().mutex.unlock(); }
void forgetJobsInChild() {
  auto& open = openJobs();
  new decltype(open.jobs)(std::move(open.jobs));  // leaked on purpose: nothing of theirs runs here
  open.jobs = {};
  open.stopped = true;
  open.mutex.unlock();
}

void trackOpenJobs() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)openJobs();
    ::pthread_atfork(&lockJobsForFork, &unlockJobsInParent, &forgetJobsInChild);
    dispatch::whenStopped([] { JobState::finishAllOpen(); });
  });
}

std::shared_ptr<JobState> refusedInForkedChild(const dispatch::Dispatcher& dispatcher) {
  auto job = std::make_shared<JobState>(dispatcher.executor());
  job->finish(nullptr);  // before spawn(): it then ends at once as cancelled
  return job;
}

}  // namespace

std::shared_ptr<JobState> JobState::create(const dispatch::Dispatcher& dispatcher) {
  if (dispatch::isForkedChild()) return refusedInForkedChild(dispatcher);
  auto job = std::make_shared<JobState>(asio::make_strand(dispatcher.executor()));
  if (!dispatch::detail::stopsWithShutdown(dispatcher)) return job;
  trackOpenJobs();
  auto& open = openJobs();
  const std::lock_guard lock(open.mutex);
  if (open.stopped) {
    job->refused_ = true;
    job->cancelRequested_.store(true, std::memory_order_release);
  } else {
    open.jobs.emplace(job.get(), job);
    job->tracked_ = true;
  }
  return job;
}

JobState::JobState(asio::any_io_executor strand) : strand_(std::move(strand)) {}

JobState::~JobState() {
  if (dispatch::isForkedChild()) (void)new asio::any_io_executor(std::move(strand_));  // see forgetJobsInChild
  if (!tracked_) return;
  auto& open = openJobs();
  const std::lock_guard lock(open.mutex);
  open.jobs.erase(this);
}

void JobState::finishAllOpen() noexcept {
  std::vector<std::shared_ptr<JobState>> ending;
  {
    auto& open = openJobs();
    const std::lock_guard lock(open.mutex);
    open.stopped = true;
    ending.reserve(open.jobs.size());
    for (const auto& entry : open.jobs) {
      if (auto job = entry.second.lock()) ending.push_back(std::move(job));
    }
  }
  for (const auto& job : ending) {
    job->cancelRequested_.store(true, std::memory_order_release);
    job->finish(std::make_exception_ptr(CancellationException()));
  }
}

bool JobState::admit(SpawnDone onDone) {
  const std::lock_guard lock(mutex_);
  onDone_ = std::move(onDone);
  admitted_ = true;
  return !refused_ && !finishedEarly_;
}

void JobState::finish(std::exception_ptr error) noexcept {
  SpawnDone onDone;
  {
    const std::lock_guard lock(mutex_);
    if (delivered_) return;
    if (!admitted_) {
      finishedEarly_ = true;  // spawn() ends it at once with a cancellation
      return;
    }
    delivered_ = true;
    onDone = std::move(onDone_);
  }
  error = normalizeCancellation(std::move(error));
  const bool endedByCancellation = error && isCancellation(error);
  if (onDone) onDone(std::move(error));
  markCompleted(endedByCancellation);
}

void JobState::cancel() {
  if (dispatch::isForkedChild()) return;  // nothing runs here; a job of the child has ended
  {
    // Under the completion lock: a job that has ended stays as it ended.
    std::lock_guard lock(mutex_);
    if (completed_.load(std::memory_order_relaxed)) return;
    if (cancelRequested_.exchange(true, std::memory_order_acq_rel)) return;
  }
  asio::post(strand_, [self = shared_from_this()] {
    if (!self->isCompleted()) self->signal_.emit(asio::cancellation_type::terminal);
  });
}

bool JobState::isCancelled() const noexcept {
  return isCancelRequested() || endedByCancellation_.load(std::memory_order_acquire);
}

void JobState::whenCompleted(std::function<void()> callback) {
  {
    std::lock_guard lock(mutex_);
    if (!completed_.load(std::memory_order_relaxed)) {
      callbacks_.push_back(std::move(callback));
      return;
    }
  }
  callback();
}

bool JobState::waitForCompletion(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return completion_.wait_for(lock, timeout, [this] { return completed_.load(std::memory_order_relaxed); });
}

void JobState::markCompleted(bool endedByCancellation) {
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(mutex_);
    if (endedByCancellation) endedByCancellation_.store(true, std::memory_order_release);
    completed_.store(true, std::memory_order_release);
    callbacks.swap(callbacks_);
  }
  completion_.notify_all();
  for (auto& callback : callbacks) {
    try {
      callback();
    } catch (...) {
      reportDroppedFailure("a job completion callback", std::current_exception());
    }
  }
}

void spawn(std::shared_ptr<JobState> state, asio::awaitable<void> task, SpawnDone onDone) {
  if (!state->admit(std::move(onDone))) {
    state->finish(std::make_exception_ptr(CancellationException()));
    return;
  }
  asio::any_io_executor strand = state->executor();
  asio::post(strand, [state = std::move(state), task = std::move(task)]() mutable {
    if (state->isCancelRequested()) {
      state->finish(std::make_exception_ptr(CancellationException()));
      return;
    }
    asio::cancellation_slot slot = state->slot();
    // co_spawn installs its cancellation handler here, on the strand where the signal is emitted.
    asio::co_spawn(
        state->executor(), std::move(task),
        asio::bind_cancellation_slot(slot, [state](std::exception_ptr error) mutable {
          // One more hop on the strand: by then asio has dropped its own copies of `error`, so the
          // receiver holds the last reference and the failure is never destroyed on this thread
          // while another one reads it (which the thread sanitizer cannot see through).
          asio::any_io_executor home = state->executor();
          asio::post(home, [state = std::move(state), error = std::move(error)]() mutable {
            state->finish(std::move(error));
          });
        }));
  });
}

}  // namespace detail

asio::awaitable<void> Job::join() const {
  if (state_->isCompleted()) co_return;
  std::shared_ptr<detail::JobState> state = state_;
  // Named first: g++ 12 destroys a lambda temporary inside a co_await expression twice.
  auto start = [state](CancellableWait<void>::Completion done) {
    state->whenCompleted([done] { done.resume(); });
  };
  co_await CancellableWait<void>::wait(std::move(start));
}

}  // namespace vornik::platform::async
