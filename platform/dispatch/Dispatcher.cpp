#include "vornik/platform/dispatch/Dispatcher.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include "vornik/platform/dispatch/DroppedFailures.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::platform::dispatch {
namespace {

thread_local bool onMainThread = false;

// The main queue: an io_context run by one thread. A work guard keeps it running while idle;
// a handler that throws is reported and the loop goes on.
class MainQueue {
 public:
  MainQueue() : guard_(asio::make_work_guard(context_)), thread_([this] { run(); }) {}
  asio::any_io_executor executor() { return context_.get_executor(); }

 private:
  void run() {
    onMainThread = true;
    for (;;) {
      try {
        context_.run();
        return;
      } catch (...) {
        reportDroppedFailure("a handler on the main dispatcher", std::current_exception());
      }
    }
  }

  asio::io_context context_{1};
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::thread thread_;
};

}  // namespace

Dispatcher::Dispatcher(asio::any_io_executor executor) : executor_(std::move(executor)) {
  if (!executor_) throw InvalidArgumentException(std::string("Dispatcher needs an executor"));
}

void Dispatcher::post(std::function<void()> work) const {
  if (!work) return;
  asio::post(executor_, [work = std::move(work)] {
    try {
      work();
    } catch (...) {
      reportDroppedFailure("work posted to a dispatcher", std::current_exception());
    }
  });
}

// Both process-wide objects are leaked on purpose: their threads may still run while static
// destructors do, and nothing must tear them down under a running task.
Dispatcher ioDispatcher() {
  static asio::thread_pool* const pool =
      new asio::thread_pool(std::max<std::size_t>(4, std::thread::hardware_concurrency()));
  return Dispatcher(pool->get_executor());
}

Dispatcher mainDispatcher() {
  static NoDestructor<MainQueue> queue;
  return Dispatcher(queue->executor());
}

bool isMainThread() noexcept { return onMainThread; }

}  // namespace vornik::platform::dispatch
