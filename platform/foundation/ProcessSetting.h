// A process-wide value that a host or a test replaces at run time (a backend, a device, a
// setting). Reads and writes are serialised by its own mutex; keep it in a NoDestructor so that
// threads still running while the process exits can read it. A child made by fork() finds it
// free: the fork waits for a read or write under way.
#pragma once

#include <mutex>
#include <utility>

#include "vornik/platform/Export.h"

namespace vornik::platform {

namespace detail {
/// Makes `mutex` free in both processes after a fork(): the fork waits until no thread holds it,
/// and holds new holders until it is done. For a process-wide mutex that lives until the process
/// ends and is never held while another lock is taken. Thread-safe.
VORNIK_PLATFORM_EXPORT void keepFreeAcrossFork(std::mutex& mutex);
}  // namespace detail

template <class T>
class ProcessSetting {
 public:
  ProcessSetting() { detail::keepFreeAcrossFork(mutex_); }
  explicit ProcessSetting(T initial) : value_(std::move(initial)) { detail::keepFreeAcrossFork(mutex_); }
  ProcessSetting(const ProcessSetting&) = delete;
  ProcessSetting& operator=(const ProcessSetting&) = delete;

  T get() const {
    const std::lock_guard lock(mutex_);
    return value_;
  }

  // Replaces the value and answers the previous one (destroyed by the caller, outside the lock).
  T exchange(T value) {
    const std::lock_guard lock(mutex_);
    return std::exchange(value_, std::move(value));
  }

  void set(T value) { exchange(std::move(value)); }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace vornik::platform
