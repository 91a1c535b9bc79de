// A process-wide value that a host or a test replaces at run time (a backend, a device, a
// setting). Reads and writes are serialised by its own mutex; keep it in a NoDestructor so that
// threads still running while the process exits can read it.
#pragma once

#include <mutex>
#include <utility>

namespace vornik::platform {

template <class T>
class ProcessSetting {
 public:
  ProcessSetting() = default;
  explicit ProcessSetting(T initial) : value_(std::move(initial)) {}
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
