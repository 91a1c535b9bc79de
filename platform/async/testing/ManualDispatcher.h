// A dispatcher whose work runs only when the test says so, on the test's thread: tests of the
// async runtime step through interleavings deterministically with it.
#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "vornik/platform/dispatch/Dispatcher.h"

namespace vornik::platform::async::testing {

class ManualDispatcher {
 public:
  ManualDispatcher() : guard_(context_.get_executor()), dispatcher_(context_.get_executor()) {}

  const dispatch::Dispatcher& dispatcher() const { return dispatcher_; }
  /// Runs everything that is ready, including what that work makes ready; returns the count.
  std::size_t runReady() { return context_.poll(); }

 private:
  asio::io_context context_{1};
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  dispatch::Dispatcher dispatcher_;
};

}  // namespace vornik::platform::async::testing
