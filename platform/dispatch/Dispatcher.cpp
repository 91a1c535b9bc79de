#include "vornik/platform/dispatch/Dispatcher.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>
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
    // The timers' reactor (three descriptors) is made with the first timer, and made again by each
    // later one while that fails: made now, a retry wait in a process out of descriptors still works.
    try {
      (void)asio::steady_timer(context_);
    } catch (const std::system_error&) {
      // Out of descriptors already: the first timer tries again.
    }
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

// A completion posted by postCompletion(): whichever of its work and its fallback claims it first
// runs.
struct PendingCompletion {
  std::atomic<bool> claimed{false};
  std::function<void()> onDropped;

  bool claim() noexcept { return !claimed.exchange(true, std::memory_order_acq_rel); }
};

// The completions posted and not run yet: what the stop answers with their fallbacks.
struct PendingCompletions {
  std::mutex mutex;
  bool stopped = false;  // the stop has answered them: later ones are answered at once
  std::unordered_set<std::shared_ptr<PendingCompletion>> pending;
};

PendingCompletions& pendingCompletions() {
  static NoDestructor<PendingCompletions> instance;
  return *instance;
}

void runDropped(PendingCompletion& completion) noexcept {
  if (!completion.claim() || !completion.onDropped) return;
  try {
    completion.onDropped();
  } catch (...) {
    reportDroppedFailure("the fallback of a dropped completion", std::current_exception());
  }
}

void answerDroppedCompletions() {
  std::unordered_set<std::shared_ptr<PendingCompletion>> dropped;
  {
    auto& completions = pendingCompletions();
    const std::lock_guard lock(completions.mutex);
    completions.stopped = true;
    dropped.swap(completions.pending);
  }
  for (const auto& completion : dropped) runDropped(*completion);
}

// A forked child answers its own completions at once; the parent's are the parent's to answer.
void lockCompletionsForFork() { pendingCompletions().mutex.lock(); }
void unlockCompletionsInParent() { pendingCompletions().mutex.unlock(); }
void forgetCompletionsInChild() {
  auto& completions = pendingCompletions();
  new decltype(completions.pending)(std::move(completions.pending));  // leaked on purpose
  completions.pending = {};
  completions.stopped = true;
  completions.mutex.unlock();
}

// Lists `completion` for the stop; false when the stop has answered the listed ones already.
bool listPending(const std::shared_ptr<PendingCompletion>& completion) {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)pendingCompletions();
    ::pthread_atfork(&lockCompletionsForFork, &unlockCompletionsInParent, &forgetCompletionsInChild);
    whenStopped(&answerDroppedCompletions);
  });
  auto& completions = pendingCompletions();
  const std::lock_guard lock(completions.mutex);
  if (completions.stopped) return false;
  completions.pending.insert(completion);
  return true;
}

void unlistPending(const std::shared_ptr<PendingCompletion>& completion) {
  auto& completions = pendingCompletions();
  const std::lock_guard lock(completions.mutex);
  completions.pending.erase(completion);
}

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

void postCompletion(const Dispatcher& dispatcher, std::function<void()> work, std::function<void()> onDropped) {
  if (!work) return;
  auto completion = std::make_shared<PendingCompletion>();
  completion->onDropped = std::move(onDropped);
  if (isForkedChild() || !listPending(completion)) {
    runDropped(*completion);
    return;
  }
  // Dropped by post() once the stop began, or never run from a stopped queue: the stop answers it.
  dispatcher.post([completion, work = std::move(work)] {
    if (!completion->claim()) return;
    unlistPending(completion);
    work();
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
