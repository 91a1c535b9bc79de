// An observable state value.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vornik/platform/async/CancellableWait.h"
#include "vornik/platform/async/Job.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform::async {

/// A value that always has a current state and tells observers when it changes. Setting a value
/// equal (==) to the current one changes nothing and tells no one. Observers are conflated: a
/// slow observer may skip intermediate values but always sees the latest one. Thread-safe; T must
/// be copyable and equality-comparable. In a forked child (platform/dispatch/ThreadOwner.h) every
/// member raises IllegalStateException, and a subscription or flow that ends there leaves its
/// observers alone: a parent's thread may have held their locks at the fork.
template <typename T>
class StateFlow {
  struct State;
  struct Observer;

 public:
  /// Observation handle: the observer is called until cancel() or the handle's destruction.
  /// Move-only. When cancel() returns, no call of the observer runs and none starts later, so the
  /// subscriber may free what the observer captured: cancel() waits for a call running on another
  /// thread. Called from inside the observer itself, cancel() returns at once (that call goes on
  /// to its end; no later one starts). Do not cancel while holding a lock that the observer takes.
  class [[nodiscard]] Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept {
      if (this != &other) {
        cancel();
        observer_ = std::move(other.observer_);
      }
      return *this;
    }
    ~Subscription() { cancel(); }

    void cancel() {
      if (!observer_) return;
      if (dispatch::isForkedChild()) {
        (void)new std::shared_ptr<Observer>(std::move(observer_));  // leaked: its strand is the parent's
        return;
      }
      observer_->deactivate();
      if (std::shared_ptr<State> state = observer_->state.lock()) {
        std::lock_guard lock(state->mutex);
        auto& list = state->observers;
        list.erase(std::remove(list.begin(), list.end(), observer_), list.end());
      }
      observer_.reset();
    }
    bool isActive() const noexcept { return observer_ != nullptr; }

   private:
    friend class StateFlow;
    explicit Subscription(std::shared_ptr<Observer> observer) : observer_(std::move(observer)) {}
    std::shared_ptr<Observer> observer_;
  };

  explicit StateFlow(T initial) : state_(std::make_shared<State>(std::move(initial))) {}
  ~StateFlow() {
    if (dispatch::isForkedChild()) (void)new std::shared_ptr<State>(std::move(state_));  // as cancel()
  }
  StateFlow(const StateFlow&) = delete;
  StateFlow& operator=(const StateFlow&) = delete;

  /// The current value (a copy).
  T value() const {
    dispatch::refuseInForkedChild();
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  /// Makes `newValue` current when it differs from the current value, and tells observers and
  /// waiters. Observers are called later on their own dispatcher, never inside this call.
  void setValue(T newValue) {
    dispatch::refuseInForkedChild();
    std::unique_lock lock(state_->mutex);
    if (state_->value == newValue) return;
    publish(lock, std::move(newValue));
  }

  /// Sets `newValue` only when the current value equals `expected`; true when it did (also when
  /// `newValue` equals `expected`, which then changes nothing).
  bool compareAndSet(const T& expected, T newValue) {
    dispatch::refuseInForkedChild();
    std::unique_lock lock(state_->mutex);
    if (!(state_->value == expected)) return false;
    if (!(state_->value == newValue)) publish(lock, std::move(newValue));
    return true;
  }

  /// Calls `observer` with the current value and then with every later value (conflated, never
  /// the same value twice in a row), one call at a time, on a strand of `dispatcher`. An exception
  /// that `observer` raises goes to reportDroppedFailure. An empty `observer` raises
  /// InvalidArgumentException.
  Subscription subscribe(const dispatch::Dispatcher& dispatcher, std::function<void(const T&)> observer) {
    dispatch::refuseInForkedChild();
    if (!observer) throw InvalidArgumentException(std::string("StateFlow::subscribe needs an observer"));
    auto entry = std::make_shared<Observer>(asio::make_strand(dispatcher.executor()), std::move(observer), state_);
    {
      std::lock_guard lock(state_->mutex);
      state_->observers.push_back(entry);
    }
    entry->schedule();
    return Subscription(std::move(entry));
  }

  /// The first value (the current one included) for which `predicate` answers true. Suspends the
  /// calling task until then; it resumes on its own executor. `predicate` runs under the flow's
  /// lock on the thread that sets the value: it must be quick and must not touch this flow; an
  /// exception that it raises is raised by the wait. A cancellation raises CancellationException.
  /// An empty `predicate` raises InvalidArgumentException. The flow may die while a task waits
  /// (the task then waits until cancelled).
  asio::awaitable<T> waitUntil(std::function<bool(const T&)> predicate) const {
    dispatch::refuseInForkedChild();
    if (!predicate) throw InvalidArgumentException(std::string("StateFlow::waitUntil needs a predicate"));
    std::shared_ptr<State> state = state_;
    {
      std::lock_guard lock(state->mutex);
      if (predicate(state->value)) co_return state->value;
    }
    // Named first: g++ 12 destroys a lambda temporary inside a co_await expression twice.
    auto start = [state, &predicate](typename CancellableWait<T>::Completion done) -> std::function<void()> {
      std::lock_guard lock(state->mutex);
      if (predicate(state->value)) {
        done.resume(state->value);
        return {};
      }
      const std::uint64_t id = state->nextWaiterId++;
      state->waiters.push_back(Waiter{id, std::move(predicate), std::move(done)});
      return [weak = std::weak_ptr<State>(state), id] {
        if (std::shared_ptr<State> alive = weak.lock()) {
          std::lock_guard guard(alive->mutex);
          std::erase_if(alive->waiters, [id](const Waiter& waiter) { return waiter.id == id; });
        }
      };
    };
    co_return co_await CancellableWait<T>::wait(std::move(start));
  }

  /// The first value that differs from `old` (the current one when it already does).
  asio::awaitable<T> nextValueDifferentFrom(T old) const {
    return waitUntil([old = std::move(old)](const T& value) { return !(value == old); });
  }

 private:
  struct Waiter {
    std::uint64_t id;
    std::function<bool(const T&)> predicate;
    typename CancellableWait<T>::Completion completion;
  };

  struct State {
    explicit State(T initial) : value(std::move(initial)) {}
    std::mutex mutex;
    T value;
    std::vector<std::shared_ptr<Observer>> observers;
    std::vector<Waiter> waiters;
    std::uint64_t nextWaiterId = 0;
  };

  // One subscription. At most one drain is queued at a time; a drain reads the newest value, so
  // changes that come while one is queued fold into it.
  struct Observer : std::enable_shared_from_this<Observer> {
    Observer(asio::any_io_executor s, std::function<void(const T&)> c, const std::shared_ptr<State>& st)
        : strand(std::move(s)), callback(std::move(c)), state(st) {}

    void schedule() {
      if (scheduled.exchange(true, std::memory_order_acq_rel)) return;
      asio::post(strand, [self = this->shared_from_this()] { self->drain(); });
    }

    void drain() {
      scheduled.store(false, std::memory_order_release);
      std::shared_ptr<State> alive = state.lock();
      if (!alive || !active.load(std::memory_order_acquire)) return;
      std::optional<T> current;
      {
        std::lock_guard lock(alive->mutex);
        current.emplace(alive->value);
      }
      if (last && *last == *current) return;
      last = current;
      // The check of `active` and the call are one step under callMutex, which deactivate() takes:
      // no call starts once it returned.
      std::lock_guard call(callMutex);
      if (!active.load(std::memory_order_acquire)) return;
      runningOn.store(std::this_thread::get_id(), std::memory_order_relaxed);
      try {
        callback(*current);
      } catch (...) {
        reportDroppedFailure("a StateFlow observer", std::current_exception());
      }
      runningOn.store(std::thread::id(), std::memory_order_relaxed);
    }

    // Stops further calls and waits for a running one, unless it runs on this thread.
    void deactivate() {
      active.store(false, std::memory_order_release);
      if (runningOn.load(std::memory_order_relaxed) == std::this_thread::get_id()) return;
      std::lock_guard wait(callMutex);
    }

    const asio::any_io_executor strand;
    const std::function<void(const T&)> callback;
    const std::weak_ptr<State> state;
    std::atomic<bool> active{true};
    std::atomic<bool> scheduled{false};
    std::mutex callMutex;
    // The thread inside `callback`, so that a cancel from the callback itself does not wait on it.
    std::atomic<std::thread::id> runningOn{};
    std::optional<T> last;  // touched on the strand only
  };

  // Called with the lock held and a value that differs from the current one.
  void publish(std::unique_lock<std::mutex>& lock, T newValue) {
    state_->value = std::move(newValue);
    auto& waiters = state_->waiters;
    for (auto it = waiters.begin(); it != waiters.end();) {
      bool matched = false;
      try {
        matched = it->predicate(state_->value);
        if (matched) it->completion.resume(state_->value);
      } catch (...) {
        matched = true;
        it->completion.fail(std::current_exception());
      }
      it = matched ? waiters.erase(it) : it + 1;
    }
    std::vector<std::shared_ptr<Observer>> observers = state_->observers;
    lock.unlock();
    for (const auto& observer : observers) observer->schedule();
  }

  std::shared_ptr<State> state_;
};

}  // namespace vornik::platform::async
