#include "vornik/platform/async/Job.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/query.hpp>
#include <asio/require.hpp>
#include <asio/strand.hpp>
#include <pthread.h>

#include <cstdint>
#include <type_traits>
#include <unordered_map>

#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::platform::async {
namespace detail {

// Every handler of a job runs through its gate, and the job's work that runs elsewhere while it
// waits (a child job, work posted to another dispatcher) is counted on it, all in one state word.
// So the stop can tell, race-free, whether any of a job's work runs or can still run: it answers an
// idle job at once, and a busy one when the last of its work has returned.
struct JobGate {
  static constexpr std::uint64_t kHandler = 1;
  static constexpr std::uint64_t kHandlers = (std::uint64_t{1} << 24) - 1;
  static constexpr std::uint64_t kChild = std::uint64_t{1} << 24;
  static constexpr std::uint64_t kChildren = ((std::uint64_t{1} << 32) - 1) << 24;
  static constexpr std::uint64_t kStopPending = std::uint64_t{1} << 62;  // the stop waits for the work
  static constexpr std::uint64_t kAnswered = std::uint64_t{1} << 63;     // the stop ended the job

  std::atomic<std::uint64_t> word{0};
  std::weak_ptr<JobState> job;

  // False once the stop answered the job: the handler must not run.
  bool enter() noexcept {
    std::uint64_t state = word.load(std::memory_order_acquire);
    do {
      if ((state & kAnswered) != 0) return false;
    } while (!word.compare_exchange_weak(state, state + kHandler, std::memory_order_acq_rel, std::memory_order_acquire));
    return true;
  }

  void release(std::uint64_t unit) noexcept {
    if (word.fetch_sub(unit, std::memory_order_acq_rel) - unit != kStopPending) return;
    std::uint64_t idle = kStopPending;
    // Lost to a handler that entered meanwhile: its leave answers.
    if (!word.compare_exchange_strong(idle, kStopPending | kAnswered, std::memory_order_acq_rel)) return;
    if (auto owner = job.lock()) owner->endAtStop();
  }

  // For the stop: true when the job is idle and now answered, false when its work is still out.
  bool markStopped() noexcept {
    std::uint64_t state = word.load(std::memory_order_acquire);
    for (;;) {
      const bool idle = (state & (kHandlers | kChildren)) == 0;
      const std::uint64_t next = state | kStopPending | (idle ? kAnswered : 0);
      if (word.compare_exchange_weak(state, next, std::memory_order_acq_rel, std::memory_order_acquire)) return idle;
    }
  }

  bool isStopPending() const noexcept { return (word.load(std::memory_order_acquire) & kStopPending) != 0; }
};

namespace {

thread_local JobGate* runningGate = nullptr;

// Handlers of jobs that the stop answered: never run, and never destroyed either, as the stop does
// with queued work (a coroutine frame's destructors may touch what the answered caller freed).
struct KeptHandler {
  virtual ~KeptHandler() = default;
};

template <typename Function>
struct KeptHandlerOf final : KeptHandler {
  explicit KeptHandlerOf(Function&& f) : function(std::move(f)) {}
  Function function;
};

struct KeptHandlers {
  std::mutex mutex;
  std::vector<std::unique_ptr<KeptHandler>> handlers;
};

void keepUnrun(std::unique_ptr<KeptHandler> handler) {
  static NoDestructor<KeptHandlers> kept;
  const std::lock_guard lock(kept->mutex);
  kept->handlers.push_back(std::move(handler));
}

class RunningHandler {
 public:
  explicit RunningHandler(JobGate& gate) noexcept : gate_(gate), outer_(runningGate) { runningGate = &gate; }
  ~RunningHandler() {
    runningGate = outer_;
    gate_.release(JobGate::kHandler);
  }
  RunningHandler(const RunningHandler&) = delete;
  RunningHandler& operator=(const RunningHandler&) = delete;

 private:
  JobGate& gate_;
  JobGate* outer_;
};

template <typename Function>
struct GatedHandler {
  std::shared_ptr<JobGate> gate;
  Function function;

  void operator()() {
    if (!gate->enter()) {
      keepUnrun(std::make_unique<KeptHandlerOf<Function>>(std::move(function)));
      return;
    }
    const RunningHandler running(*gate);
    function();
  }
};

using Strand = asio::strand<asio::any_io_executor>;

// The executor of a job: its strand, with each handler run through the job's gate.
class GateExecutor {
 public:
  GateExecutor(Strand strand, std::shared_ptr<JobGate> gate) noexcept
      : strand_(std::move(strand)), gate_(std::move(gate)) {}

  template <typename Function>
  void execute(Function&& function) const {
    strand_.execute(GatedHandler<std::decay_t<Function>>{gate_, std::forward<Function>(function)});
  }

  template <typename Property>
    requires asio::can_query<const Strand&, Property>::value
  decltype(auto) query(const Property& property) const noexcept(asio::is_nothrow_query<const Strand&, Property>::value) {
    return asio::query(strand_, property);
  }

  template <typename Property>
    requires(asio::can_require<const Strand&, Property>::value &&
             std::is_same_v<std::decay_t<typename asio::require_result<const Strand&, Property>::type>, Strand>)
  GateExecutor require(const Property& property) const {
    return GateExecutor(asio::require(strand_, property), gate_);
  }

  template <typename Property>
    requires(asio::can_prefer<const Strand&, Property>::value &&
             std::is_same_v<std::decay_t<typename asio::prefer_result<const Strand&, Property>::type>, Strand>)
  GateExecutor prefer(const Property& property) const {
    return GateExecutor(asio::prefer(strand_, property), gate_);
  }

  friend bool operator==(const GateExecutor& left, const GateExecutor& right) noexcept {
    return left.strand_ == right.strand_ && left.gate_ == right.gate_;
  }
  friend bool operator!=(const GateExecutor& left, const GateExecutor& right) noexcept { return !(left == right); }

 private:
  Strand strand_;
  std::shared_ptr<JobGate> gate_;
};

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
  auto job = std::make_shared<JobState>(dispatcher);
  job->gate_->job = job;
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

JobState::JobState(const dispatch::Dispatcher& dispatcher)
    : gate_(std::make_shared<JobGate>()), executor_(GateExecutor(asio::make_strand(dispatcher.executor()), gate_)) {}

JobState::JobState(asio::any_io_executor executor)
    : gate_(std::make_shared<JobGate>()), executor_(std::move(executor)) {}

JobState::~JobState() {
  if (dispatch::isForkedChild()) (void)new asio::any_io_executor(std::move(executor_));  // see forgetJobsInChild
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
    if (job->gate_->markStopped()) {
      job->cancelRequested_.store(true, std::memory_order_release);
      job->finish(std::make_exception_ptr(CancellationException()));
      continue;
    }
    // Its work still runs somewhere: asked to cancel, it is answered when that work returns.
    job->cancel();
    std::vector<std::pair<const JobState*, std::weak_ptr<JobState>>> children;
    {
      const std::lock_guard lock(job->mutex_);
      children = job->children_;
    }
    for (const auto& each : children) {
      if (auto child = each.second.lock()) child->cancel();
    }
  }
}

void JobState::endAtStop() noexcept {
  cancelRequested_.store(true, std::memory_order_release);
  finish(std::make_exception_ptr(CancellationException()));
}

std::shared_ptr<JobState> JobState::current() noexcept {
  return runningGate == nullptr ? nullptr : runningGate->job.lock();
}

void JobState::childStarted(const std::shared_ptr<JobState>& child) {
  gate_->word.fetch_add(JobGate::kChild, std::memory_order_acq_rel);
  if (!child) return;
  {
    const std::lock_guard lock(mutex_);
    children_.emplace_back(child.get(), child);
  }
  if (gate_->isStopPending()) child->cancel();
}

void JobState::childEnded(const JobState* child) noexcept {
  if (child != nullptr) {
    const std::lock_guard lock(mutex_);
    std::erase_if(children_, [child](const auto& each) { return each.first == child; });
  }
  gate_->release(JobGate::kChild);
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
  asio::post(executor_, [self = shared_from_this()] {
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
