#include "vornik/platform/dispatch/Dispatcher.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "vornik/platform/dispatch/DroppedFailures.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::platform::dispatch {
namespace {

thread_local bool onMainThread = false;
thread_local bool onDispatcherThread = false;

// How long the process's exit waits for handlers that are still running on the dispatchers.
constexpr std::chrono::seconds kExitWait{2};

// An io_context run by threads of its own, never joined and never destroyed: work may still be
// running on them while the process exits. A handler that throws is reported and the loop goes
// on. When the process exits, the threads are stopped and their running handlers awaited (for at
// most kExitWait) before the exit handlers that libraries registered earlier run, among them
// OpenSSL's, which frees the locks and tables that such a handler (a random id, a TLS handshake)
// would still use.
class WorkerContext {
 public:
  WorkerContext(std::size_t threads, const char* what, bool isMain)
      : context_(static_cast<int>(threads)), guard_(asio::make_work_guard(context_)), what_(what) {
    running_ = threads;
    for (std::size_t i = 0; i < threads; ++i) {
      std::thread([this, isMain] { run(isMain); }).detach();
    }
    registerForExit(this);
  }
  asio::any_io_executor executor() { return context_.get_executor(); }

 private:
  // The contexts that the exit handler stops. Never destroyed: the exit handler reads it after
  // the destructors of statics made later than it have run.
  struct ExitRegistry {
    std::mutex mutex;
    std::vector<WorkerContext*> contexts;
  };

  static void registerForExit(WorkerContext* context) {
    static NoDestructor<ExitRegistry> registry;
    const std::lock_guard lock(registry->mutex);
    if (registry->contexts.empty()) {
      std::atexit([] {
        std::vector<WorkerContext*> all;
        {
          const std::lock_guard guard(registry->mutex);
          all = registry->contexts;
        }
        for (auto* each : all) each->stop();
        const auto deadline = std::chrono::steady_clock::now() + kExitWait;
        for (auto* each : all) each->awaitStopped(deadline);
      });
    }
    registry->contexts.push_back(context);
  }

  void run(bool isMain) {
    onMainThread = isMain;
    onDispatcherThread = true;
    for (;;) {
      try {
        context_.run();
        break;
      } catch (...) {
        reportDroppedFailure(what_, std::current_exception());
      }
    }
    std::unique_lock lock(mutex_);
    --running_;
    stopped_.notify_all();
    // Parked, never ended: an ending thread would run the thread-exit clean-up of the libraries
    // it used (OpenSSL's among them) while the process's exit handlers tear them down.
    for (;;) stopped_.wait(lock);
  }

  void stop() {
    guard_.reset();
    context_.stop();
  }

  // Waits until every thread but the caller's own has left its handler, or until `deadline`.
  void awaitStopped(std::chrono::steady_clock::time_point deadline) {
    const std::size_t mine = onDispatcherThread ? 1 : 0;
    std::unique_lock lock(mutex_);
    stopped_.wait_until(lock, deadline, [&] { return running_ <= mine; });
  }

  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  const char* what_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  std::size_t running_ = 0;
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

}  // namespace vornik::platform::dispatch
