/*
 * Checks that a blocking run can ever end, and runs synchronous work on another dispatcher for a
 * suspended task. runOnDispatcher runs `work` in place when the caller already sits on one of the
 * dispatcher's threads. Otherwise it posts a handler and suspends the caller in asyncWait on a
 * WaitCore until that handler, or the stop's drop path, delivers an outcome. A shared three-state
 * atomic decides between running and skipping: the posted handler and the cancellation hook each
 * try one compare-exchange from kPending, so exactly one of them wins. From the post until the
 * answer, the caller's job counts the work as a child, so the stop answers the caller only after
 * it.
 */
#include "vornik/platform/async/Run.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <string>
#include <variant>

#include "vornik/platform/dispatch/ThreadOwner.h"

namespace vornik::platform::async::detail {

void checkMayBlockOn(const dispatch::Dispatcher& dispatcher) {
  dispatch::refuseInForkedChild();
  // From the main thread, waiting on the main dispatcher would block the only thread that could
  // run the task.
  if (dispatch::isMainThread() && dispatcher == dispatch::mainDispatcher()) {
    throw IllegalStateException(std::string("runBlocking on the main dispatcher from its own thread would never end"));
  }
  // Once shutdown has begun, both of these dispatchers are refused before any job is made.
  if (dispatch::isShuttingDown() && (dispatcher == dispatch::ioDispatcher() || dispatcher == dispatch::mainDispatcher())) {
    throw IllegalStateException(std::string("runBlocking on a stopped dispatcher would never end"));
  }
}

}  // namespace vornik::platform::async::detail

namespace vornik::platform::async {
namespace {

// Whether the calling thread is one of the dispatcher's own threads.
bool runningOn(const dispatch::Dispatcher& dispatcher) {
  const auto& executor = dispatcher.executor();
  // Only thread_pool and io_context executors are recognised; any other executor type answers
  // false, so the work is posted rather than run in place.
  if (const auto* pool = executor.target<asio::thread_pool::executor_type>()) return pool->running_in_this_thread();
  if (const auto* context = executor.target<asio::io_context::executor_type>()) return context->running_in_this_thread();
  return false;
}

}  // namespace

asio::awaitable<void> runOnDispatcher(const dispatch::Dispatcher& dispatcher, const std::function<void()>& work) {
  if (runningOn(dispatcher)) {
    work();
    co_return;
  }
  using Core = detail::WaitCore<std::monostate>;
  enum : int { kPending, kStarted, kSkipped };
  auto core = std::make_shared<Core>(detail::OnCancellation::kForwardOnly);
  auto begin = [&dispatcher, &work, &core]() -> std::function<void()> {
    auto state = std::make_shared<std::atomic<int>>(kPending);
    // The caller is answered only after `work` returned or was skipped.
    std::shared_ptr<detail::JobState> caller = detail::JobState::current();
    if (caller) caller->childStarted(nullptr);
    auto run = [core, state, caller, &work] {
      int pending = kPending;
      // Fails only when the cancellation hook already stored kSkipped: the work then never runs
      // and the caller gets CancellationException.
      if (!state->compare_exchange_strong(pending, kStarted, std::memory_order_acq_rel)) {
        core->deliver(std::make_exception_ptr(CancellationException()), std::nullopt);
      } else {
        std::exception_ptr error;
        try {
          work();
        } catch (...) {
          error = std::current_exception();
        }
        if (error) {
          core->deliver(std::move(error), std::nullopt);
        } else {
          core->deliver(nullptr, std::monostate{});
        }
      }
      // Reached on both branches, after deliver, balancing the childStarted(nullptr) above.
      if (caller) caller->childEnded(nullptr);
    };
    if (dispatch::detail::stopsWithShutdown(dispatcher)) {
      // What the stop drops still ends the wait, so that the caller can be answered.
      dispatch::postCompletion(dispatcher, std::move(run), [core, caller] {
        core->deliver(std::make_exception_ptr(CancellationException()), std::nullopt);
        if (caller) caller->childEnded(nullptr);
      });
    } else {
      asio::post(dispatcher.executor(), std::move(run));
    }
    // The hook only marks the work skipped; the wait goes on until the posted handler answers.
    return [state] {
      int pending = kPending;
      // A failed exchange means the work has already started; it runs to its end and its own
      // outcome is delivered.
      state->compare_exchange_strong(pending, kSkipped, std::memory_order_acq_rel);
    };
  };
  co_await detail::asyncWait(core, begin);
}

}  // namespace vornik::platform::async
