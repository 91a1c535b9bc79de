#include "vornik/platform/dispatch/Dispatcher.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <string>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "vornik/platform/dispatch/DroppedFailures.h"
#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::platform::dispatch {
namespace {

thread_local bool onMainThread = false;

// The contexts of the I/O and main dispatchers, once made: what shutdown() stops.
std::atomic<const asio::io_context*> ioContext{nullptr};
std::atomic<const asio::io_context*> mainContext{nullptr};

// An io_context run by owned threads (ThreadOwner.h), never destroyed: work may still be running on
// a thread that the stop left behind while static destructors run. The stop ends each thread's run
// loop; handlers still queued then are never run.
class WorkerContext {
 public:
  WorkerContext(std::size_t threads, const char* what, bool isMain) : context_(static_cast<int>(threads)), what_(what) {
    (isMain ? mainContext : ioContext).store(&context_, std::memory_order_release);
    std::size_t started = 0;
    for (std::size_t i = 0; i < threads; ++i) {
      std::string threadName = isMain ? std::string("vornik-main") : "vornik-io-" + std::to_string(i + 1);
      try {
        if (!startOwnedThread(std::move(threadName), what, [this, isMain] { run(isMain); }, [this] { context_.stop(); })) break;
      } catch (const std::system_error&) {
        if (started == 0) throw;
        break;  // fewer threads than asked for still run everything
      }
      ++started;
    }
  }
  asio::any_io_executor executor() { return context_.get_executor(); }

 private:
  void run(bool isMain) {
    onMainThread = isMain;
    const auto guard = asio::make_work_guard(context_);
    for (;;) {
      try {
        context_.run();
        return;
      } catch (...) {
        reportDroppedFailure(what_, std::current_exception());
      }
    }
  }

  asio::io_context context_;
  const char* what_;
};

}  // namespace

Dispatcher::Dispatcher(asio::any_io_executor executor) : executor_(std::move(executor)) {
  if (!executor_) throw InvalidArgumentException(std::string("Dispatcher needs an executor"));
}

void Dispatcher::post(std::function<void()> work) const {
  if (!work || isShuttingDown()) return;
  asio::post(executor_, [work = std::move(work)] {
    try {
      work();
    } catch (...) {
      reportDroppedFailure("work posted to a dispatcher", std::current_exception());
    }
  });
}

Dispatcher ioDispatcher() {
  static NoDestructor<WorkerContext> pool(std::max<std::size_t>(4, std::thread::hardware_concurrency()),
                                          "work on the I/O dispatcher", false);
  return Dispatcher(pool->executor());
}

Dispatcher mainDispatcher() {
  static NoDestructor<WorkerContext> queue(1, "a handler on the main dispatcher", true);
  return Dispatcher(queue->executor());
}

bool isMainThread() noexcept { return onMainThread; }

namespace detail {

bool stopsWithShutdown(const Dispatcher& dispatcher) noexcept {
  const auto* executor = dispatcher.executor().target<asio::io_context::executor_type>();
  if (executor == nullptr) return false;
  const asio::io_context* context = &executor->context();
  return context == ioContext.load(std::memory_order_acquire) || context == mainContext.load(std::memory_order_acquire);
}

}  // namespace detail

}  // namespace vornik::platform::dispatch
