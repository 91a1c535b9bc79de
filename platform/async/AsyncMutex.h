// Asynchronous mutual exclusion for tasks.
#pragma once

#include <asio/awaitable.hpp>

#include <memory>

#include "vornik/platform/Export.h"

namespace vornik::platform::async {

/// A mutex that suspends the waiting task instead of blocking its thread. Not re-entrant: a task
/// that locks it twice waits for itself forever. Waiters get the lock in arrival order.
/// Thread-safe. It must outlive every call of its members and every Guard; a waiter that is
/// cancelled after the mutex died is still safe.
class VORNIK_PLATFORM_EXPORT AsyncMutex {
 public:
  /// Owns the lock while it lives and unlocks it when it dies. Move-only.
  class VORNIK_PLATFORM_EXPORT Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept;
    Guard& operator=(Guard&& other) noexcept;
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    /// Unlocks now; does nothing when the guard owns no lock (any more). Raises
    /// IllegalStateException if the mutex was unlocked behind the guard's back (the destructor
    /// drops that error).
    void unlock();
    bool ownsLock() const noexcept { return mutex_ != nullptr; }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex& mutex) noexcept : mutex_(&mutex) {}
    AsyncMutex* mutex_ = nullptr;
  };

  AsyncMutex();
  ~AsyncMutex();
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  /// Takes the lock, suspending the calling task while another holder has it; returns without
  /// suspending when it is free. A task cancelled while it waits raises CancellationException and
  /// does not get the lock. The task resumes on its own executor.
  asio::awaitable<void> lock();
  /// lock(), answering a guard that owns the lock.
  asio::awaitable<Guard> scopedLock();
  /// Takes the lock when it is free; never waits. True when taken.
  bool tryLock();
  /// Releases the lock, handing it to the oldest waiter if any. Any thread (not only the one that
  /// locked it). Raises IllegalStateException when the mutex is not locked.
  void unlock();
  /// Whether someone holds the lock (a snapshot).
  bool isLocked() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vornik::platform::async
