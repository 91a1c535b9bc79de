#include "vornik/platform/async/Job.h"

#include <asio/strand.hpp>

#include <cstdio>
#include <string>

#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform::async {
namespace detail {

std::shared_ptr<JobState> JobState::create(const dispatch::Dispatcher& dispatcher) {
  return std::make_shared<JobState>(asio::make_strand(dispatcher.executor()));
}

JobState::JobState(asio::any_io_executor strand) : strand_(std::move(strand)) {}

void JobState::cancel() {
  if (cancelRequested_.exchange(true, std::memory_order_acq_rel)) return;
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

void reportDroppedFailure(std::string_view where, const std::exception_ptr& error) noexcept {
  try {
    const std::string text = describeException(error);
    std::fprintf(stderr, "VornikPlatform: %.*s failed: %s\n", static_cast<int>(where.size()), where.data(),
                 text.c_str());
  } catch (...) {
    std::fputs("VornikPlatform: a failure could not be described\n", stderr);
  }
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
