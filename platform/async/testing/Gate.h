// A wait that a test opens by hand, for tasks on a ManualDispatcher (single-threaded use only).
#pragma once

#include <asio/awaitable.hpp>

#include <optional>
#include <stdexcept>

#include "vornik/platform/async/CancellableWait.h"

namespace vornik::platform::async::testing {

class Gate {
 public:
  /// Suspends the calling task until open() (or its cancellation).
  asio::awaitable<void> wait() {
    auto start = [this](CancellableWait<void>::Completion done) { completion_ = done; };
    co_await CancellableWait<void>::wait(std::move(start));
  }
  /// Resumes the waiting task; true when that delivery won.
  bool open() {
    if (!completion_) throw std::logic_error("nobody waits at the gate");
    return completion_->resume();
  }
  bool hasWaiter() const { return completion_.has_value(); }

 private:
  std::optional<CancellableWait<void>::Completion> completion_;
};

}  // namespace vornik::platform::async::testing
