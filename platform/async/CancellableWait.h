// Turns a callback API into an awaitable that the awaiting task's cancellation ends at once.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform::async {
namespace detail {

// What a cancellation of the awaiting task does to a pending wait.
enum class OnCancellation {
  kEndWait,      // the wait ends at once with CancellationException; a later result is dropped
  kForwardOnly,  // only the on-cancel hook runs; the wait goes on until the result that the hook provokes
};

// One pending wait: the suspended coroutine's continuation, an atomic "done" flag that makes
// exactly one outcome win, and the on-cancel hook. Shared by the completion callables and by the
// handler installed in the task's cancellation slot.
template <typename Value>
class WaitCore : public std::enable_shared_from_this<WaitCore<Value>> {
 public:
  explicit WaitCore(OnCancellation mode) : mode_(mode) {}

  // Any thread. The first call wins and posts the continuation to the awaiting task's executor;
  // later calls (and results after a cancellation) return false and do nothing.
  bool deliver(std::exception_ptr error, std::optional<Value> value) {
    if (done_.exchange(true, std::memory_order_acq_rel)) return false;
    resume(std::move(error), std::move(value));
    return true;
  }

  bool isDone() const noexcept { return done_.load(std::memory_order_acquire); }

  // The members below run on the awaiting task's executor only.
  template <typename Handler>
  void arm(Handler handler) {
    continuation_ = std::make_unique<ContinuationOf<Handler>>(std::move(handler));
  }
  void setOnCancel(std::function<void()> hook) { onCancel_ = std::move(hook); }

  // Called inside the cancellation signal's emit: the continuation is posted, never run here.
  void cancelled() {
    if (mode_ == OnCancellation::kEndWait) {
      if (done_.exchange(true, std::memory_order_acq_rel)) return;
      runHook();
      resume(std::make_exception_ptr(CancellationException()), std::nullopt);
    } else if (!isDone()) {
      runHook();
    }
  }

 private:
  struct Continuation {
    virtual ~Continuation() = default;
    virtual void post(std::shared_ptr<WaitCore> core, std::exception_ptr error, std::optional<Value> value) = 0;
  };

  template <typename Handler>
  struct ContinuationOf final : Continuation {
    explicit ContinuationOf(Handler h)
        : handler(std::move(h)),
          work(asio::prefer(asio::any_io_executor(asio::get_associated_executor(handler)),
                            asio::execution::outstanding_work.tracked)) {}

    void post(std::shared_ptr<WaitCore> core, std::exception_ptr error, std::optional<Value> value) override {
      asio::any_io_executor executor = std::move(work);
      asio::post(executor, [core = std::move(core), handler = std::move(handler), error = std::move(error),
                            value = std::move(value)]() mutable {
        // The hook may hold completion callables (and so this core): drop it to break the cycle.
        core->onCancel_ = nullptr;
        std::move(handler)(std::move(error), std::move(value));
      });
    }

    Handler handler;
    asio::any_io_executor work;  // keeps the awaiting task's execution context alive meanwhile
  };

  void resume(std::exception_ptr error, std::optional<Value> value) {
    std::unique_ptr<Continuation> continuation = std::move(continuation_);
    continuation->post(this->shared_from_this(), std::move(error), std::move(value));
  }

  void runHook() noexcept {
    if (!onCancel_) return;
    try {
      onCancel_();
    } catch (...) {
      // A failing abort must not keep the task waiting; the cancellation goes on regardless.
    }
  }

  const OnCancellation mode_;
  std::atomic<bool> done_{false};
  std::unique_ptr<Continuation> continuation_;
  std::function<void()> onCancel_;
};

template <typename Value>
struct CancelHandler {
  explicit CancelHandler(std::shared_ptr<WaitCore<Value>> c) : core(std::move(c)) {}
  void operator()(asio::cancellation_type_t type) {
    if (type != asio::cancellation_type::none) core->cancelled();
  }
  std::shared_ptr<WaitCore<Value>> core;
};

// The asynchronous operation behind every wait. `begin()` runs on the awaiting task's executor,
// after the continuation is armed, and answers the on-cancel hook; the cancellation handler is
// installed only after it returned, so the hook never runs before `begin` finished.
template <typename Value, typename Begin>
auto asyncWait(std::shared_ptr<WaitCore<Value>> core, Begin& begin) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, std::optional<Value>)>(
      [&begin](auto handler, std::shared_ptr<WaitCore<Value>> waitCore) {
        asio::cancellation_slot slot = asio::get_associated_cancellation_slot(handler);
        waitCore->arm(std::move(handler));
        try {
          waitCore->setOnCancel(begin());
        } catch (...) {
          waitCore->deliver(std::current_exception(), std::nullopt);
        }
        if (slot.is_connected() && !waitCore->isDone()) slot.template emplace<CancelHandler<Value>>(waitCore);
      },
      asio::use_awaitable, std::move(core));
}

template <typename T>
using ValueOf = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

}  // namespace detail

/// Bridge from a callback API to an awaitable.
///
/// `co_await CancellableWait<T>::wait(start)` suspends the calling task and calls
/// `start(completion)` at once, on the task's executor. `start` hands `completion` to the callback
/// API and may return an on-cancel hook (`std::function<void()>`, or nothing) through which the
/// callback API can abort its work. The task resumes, always on its own executor and never inline
/// in the caller of `completion`, with the first of:
/// - `completion.resume(value)` / `completion.fail(error)`, from any thread: the value is returned
///   or the error raised;
/// - a cancellation of the task: the hook runs (on the task's executor, once, only if no result
///   won before) and the wait raises CancellationException. A result that arrives later is
///   dropped without effect; the completion stays safe to call for as long as anyone holds it.
/// An exception that `start` raises is raised by the wait; one that the hook raises is dropped.
/// A completion that is never called leaves the task waiting until it is cancelled.
///
/// The awaiting coroutine must run on a serial executor (every task of this runtime does).
///
/// With g++ 12, name the `start` lambda before the co_await: a lambda (or any aggregate)
/// temporary inside a co_await expression is destroyed twice.
template <typename T>
class CancellableWait {
  using Value = detail::ValueOf<T>;
  using Core = detail::WaitCore<Value>;

 public:
  using OnCancel = std::function<void()>;

  /// The completion callable: copyable, thread-safe; at most one delivery wins.
  class Completion {
   public:
    /// Delivers the result. True when this delivery won, false when the wait already ended.
    bool resume(Value value) const
      requires(!std::is_void_v<T>)
    {
      return core_->deliver(nullptr, std::move(value));
    }
    bool resume() const
      requires(std::is_void_v<T>)
    {
      return core_->deliver(nullptr, std::monostate{});
    }
    /// Delivers a failure; a null `error` becomes an IllegalStateException. True when it won.
    bool fail(std::exception_ptr error) const {
      if (!error) error = std::make_exception_ptr(IllegalStateException(std::string("Wait failed without an error")));
      return core_->deliver(std::move(error), std::nullopt);
    }
    /// True once a result, a failure or the cancellation has won.
    bool isDone() const noexcept { return core_->isDone(); }

    friend bool operator==(const Completion& left, const Completion& right) noexcept {
      return left.core_ == right.core_;
    }

   private:
    friend class CancellableWait;
    explicit Completion(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    std::shared_ptr<Core> core_;
  };

  /// See the class comment. `start` is called with a Completion and returns void or something
  /// convertible to OnCancel.
  template <typename Start>
  static asio::awaitable<T> wait(Start start) {
    auto core = std::make_shared<Core>(detail::OnCancellation::kEndWait);
    auto begin = [&start, &core]() -> OnCancel {
      Completion completion(core);
      if constexpr (std::is_void_v<std::invoke_result_t<Start&, Completion>>) {
        start(std::move(completion));
        return {};
      } else {
        return OnCancel(start(std::move(completion)));
      }
    };
    std::optional<Value> value = co_await detail::asyncWait(core, begin);
    if constexpr (!std::is_void_v<T>) co_return std::move(*value);
  }
};

}  // namespace vornik::platform::async
