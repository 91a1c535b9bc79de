#include "vornik/platform/async/Job.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>



namespace vornik::platform::async {
namespace detail {

std::shared_ptr<JobState> JobState::create(const dispatch::Dispatcher& dispatcher) {
  return std::make_shared<JobState>(asio::make_strand(dispatcher.executor()));
}

JobState::JobState(asio::any_io_executor strand) : strand_(std::move(strand)) {}

void JobState::cancel() {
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
  asio::any_io_executor strand = state->executor();
  asio::post(strand, [state = std::move(state), task = std::move(task), onDone = std::move(onDone)]() mutable {
    if (state->isCancelRequested()) {
      onDone(std::make_exception_ptr(CancellationException()));
      state->markCompleted(/*endedByCancellation=*/true);
      return;
    }
    asio::cancellation_slot slot = state->slot();
    // co_spawn installs its cancellation handler here, on the strand where the signal is emitted.
    asio::co_spawn(
        state->executor(), std::move(task),
        asio::bind_cancellation_slot(slot, [state, onDone = std::move(onDone)](std::exception_ptr error) mutable {
          // One more hop on the strand: by then asio has dropped its own copies of `error`, so the
          // receiver holds the last reference and the failure is never destroyed on this thread
          // while another one reads it (which the thread sanitizer cannot see through).
          asio::any_io_executor home = state->executor();
          asio::post(home, [state = std::move(state), onDone = std::move(onDone), error = std::move(error)]() mutable {
            error = normalizeCancellation(std::move(error));
            const bool endedByCancellation = error && isCancellation(error);
            onDone(std::move(error));
            state->markCompleted(endedByCancellation);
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
