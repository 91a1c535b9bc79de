#include "vornik/platform/async/AsyncMutex.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "vornik/platform/async/CancellableWait.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform::async {

// A lock flag and a queue of waiters. Handing the lock over and cancelling a waiter race through
// the waiter's "done" flag: exactly one wins, so a cancelled waiter never owns the lock and the
// lock is never lost. (asio's channel would do the queueing, but its cancellation path resumes
// the waiter inline from inside the cancellation handler while holding the channel's lock.)
struct AsyncMutex::State {
  using Completion = CancellableWait<void>::Completion;
  struct Waiter {
    std::uint64_t id;
    Completion completion;
  };

  std::mutex mutex;
  bool locked = false;
  std::uint64_t nextId = 0;
  std::deque<Waiter> waiters;
};

AsyncMutex::AsyncMutex() : state_(std::make_shared<State>()) {}
AsyncMutex::~AsyncMutex() = default;

asio::awaitable<void> AsyncMutex::lock() {
  if (tryLock()) co_return;
  std::shared_ptr<State> state = state_;
  // Named first: g++ 12 destroys a lambda temporary inside a co_await expression twice.
  auto start = [state](State::Completion done) -> std::function<void()> {
    std::lock_guard lock(state->mutex);
    if (!state->locked) {
      state->locked = true;
      done.resume();
      return {};
    }
    const std::uint64_t id = state->nextId++;
    state->waiters.push_back(State::Waiter{id, std::move(done)});
    // A cancelled waiter leaves the queue at once, so waiters that give up do not pile up.
    return [weak = std::weak_ptr<State>(state), id] {
      std::shared_ptr<State> alive = weak.lock();
      if (!alive) return;
      std::lock_guard guard(alive->mutex);
      auto& queue = alive->waiters;
      queue.erase(std::remove_if(queue.begin(), queue.end(), [id](const State::Waiter& w) { return w.id == id; }),
                  queue.end());
    };
  };
  co_await CancellableWait<void>::wait(std::move(start));
}

asio::awaitable<AsyncMutex::Guard> AsyncMutex::scopedLock() {
  co_await lock();
  co_return Guard(*this);
}

bool AsyncMutex::tryLock() {
  std::lock_guard lock(state_->mutex);
  if (state_->locked) return false;
  state_->locked = true;
  return true;
}

void AsyncMutex::unlock() {
  std::lock_guard lock(state_->mutex);
  if (!state_->locked) throw IllegalStateException(std::string("AsyncMutex is not locked"));
  while (!state_->waiters.empty()) {
    State::Completion next = std::move(state_->waiters.front().completion);
    state_->waiters.pop_front();
    // Wins unless that waiter's cancellation won first; then try the next one.
    if (next.resume()) return;
  }
  state_->locked = false;
}

bool AsyncMutex::isLocked() const {
  std::lock_guard lock(state_->mutex);
  return state_->locked;
}

AsyncMutex::Guard::Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}

// Releasing can only fail when someone unlocked the mutex behind the guard's back; a destructor
// must not throw for that.
static void releaseQuietly(AsyncMutex::Guard& guard) noexcept {
  try {
    guard.unlock();
  } catch (...) {
  }
}

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    releaseQuietly(*this);
    mutex_ = std::exchange(other.mutex_, nullptr);
  }
  return *this;
}

AsyncMutex::Guard::~Guard() { releaseQuietly(*this); }

void AsyncMutex::Guard::unlock() {
  if (AsyncMutex* mutex = std::exchange(mutex_, nullptr)) mutex->unlock();
}

}  // namespace vornik::platform::async
