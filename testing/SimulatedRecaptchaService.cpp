/*
 * Simulates the reCAPTCHA backend. Each call is recorded in a shared State, and its answer is
 * built as a closure that goes to the I/O dispatcher at once or waits in State::held while the
 * service is slow. fetchClient() answers with a SimulatedClient sharing the same State, so
 * executions from every client feed one token counter and one log. Closures and clients hold the
 * State by shared pointer, keeping it alive after the service object is gone. Failures and token
 * numbers are read when an answer runs, not when the call was made.
 */
#include "vornik/testing/SimulatedRecaptchaService.h"

#include <functional>
#include <mutex>
#include <utility>

#include "vornik/platform/dispatch/Dispatcher.h"

namespace vornik::testing {

using platform::recaptcha::ExecuteCompletion;
using platform::recaptcha::FetchCompletion;
using platform::recaptcha::RecaptchaAction;
using platform::recaptcha::RecaptchaClient;

// Derives from enable_shared_from_this so each answer can own the State; it must therefore live in
// a shared_ptr, as the constructor makes it.
struct SimulatedRecaptchaService::State : std::enable_shared_from_this<State> {
  mutable std::mutex mutex;
  std::exception_ptr fetchFailure;
  std::exception_ptr executeFailure;
  bool slow = false;
  std::size_t tokenCount = 0;
  std::vector<std::function<void()>> held;
  std::vector<std::string> fetched;
  std::vector<Execution> executions;

  // Runs `answer` on the I/O dispatcher now, or holds it while the service is slow. Call under `mutex`.
  void answerOrHold(std::function<void()> answer) {
    if (slow) {
      held.push_back(std::move(answer));
    } else {
      platform::dispatch::ioDispatcher().post(std::move(answer));
    }
  }

  void fetch(const std::string& siteKey, FetchCompletion completion);
  void execute(const std::string& siteKey, ExecuteCompletion completion);
};

namespace {

class SimulatedClient final : public RecaptchaClient {
 public:
  SimulatedClient(std::shared_ptr<SimulatedRecaptchaService::State> state, std::string siteKey)
      : state_(std::move(state)), siteKey_(std::move(siteKey)) {}

  void execute(const RecaptchaAction& action, std::chrono::milliseconds timeout,
               ExecuteCompletion completion) override {
    {
      const std::lock_guard lock(state_->mutex);
      // Recorded under its own lock before State::execute(), which takes the same non-recursive
      // mutex itself.
      state_->executions.push_back({siteKey_, action.action, timeout});
    }
    state_->execute(siteKey_, std::move(completion));
  }

 private:
  std::shared_ptr<SimulatedRecaptchaService::State> state_;
  std::string siteKey_;
};

}  // namespace

void SimulatedRecaptchaService::State::fetch(const std::string& siteKey, FetchCompletion completion) {
  const std::lock_guard lock(mutex);
  fetched.push_back(siteKey);
  answerOrHold([self = shared_from_this(), siteKey, completion = std::move(completion)] {
    std::exception_ptr failure;
    {
      const std::lock_guard stateLock(self->mutex);
      failure = self->fetchFailure;
    }
    // The completion runs after the state lock is released, so it may call straight back into the
    // service without deadlocking.
    if (failure) {
      completion(failure, nullptr);
    } else {
      completion(nullptr, std::make_shared<SimulatedClient>(self, siteKey));
    }
  });
}

void SimulatedRecaptchaService::State::execute(const std::string& siteKey, ExecuteCompletion completion) {
  const std::lock_guard lock(mutex);
  answerOrHold([self = shared_from_this(), siteKey, completion = std::move(completion)] {
    std::exception_ptr failure;
    std::string token;
    {
      const std::lock_guard stateLock(self->mutex);
      failure = self->executeFailure;
      // The counter rises as answers run: with two held executions for site key k released, the
      // first to run gets "rc-token-k-1". A failed execution passes an empty token.
      if (!failure) token = "rc-token-" + siteKey + "-" + std::to_string(++self->tokenCount);
    }
    completion(failure, std::move(token));
  });
}

SimulatedRecaptchaService::SimulatedRecaptchaService() : state_(std::make_shared<State>()) {}

// Held answers refer to the state: drop them, unanswered, to end the cycle.
SimulatedRecaptchaService::~SimulatedRecaptchaService() {
  // Declared before the lock so the dropped answers are destroyed only after the mutex is
  // unlocked.
  std::vector<std::function<void()>> held;
  const std::lock_guard lock(state_->mutex);
  held.swap(state_->held);
}

void SimulatedRecaptchaService::failFetches(std::exception_ptr error) {
  const std::lock_guard lock(state_->mutex);
  state_->fetchFailure = std::move(error);
}

void SimulatedRecaptchaService::failExecutions(std::exception_ptr error) {
  const std::lock_guard lock(state_->mutex);
  state_->executeFailure = std::move(error);
}

void SimulatedRecaptchaService::setSlow(bool slow) {
  const std::lock_guard lock(state_->mutex);
  state_->slow = slow;
}

std::size_t SimulatedRecaptchaService::releaseHeld() {
  std::vector<std::function<void()>> held;
  {
    const std::lock_guard lock(state_->mutex);
    held.swap(state_->held);
  }
  // Posted directly rather than through answerOrHold(), so these are answered even while the
  // service is still slow.
  for (auto& answer : held) platform::dispatch::ioDispatcher().post(std::move(answer));
  return held.size();
}

std::size_t SimulatedRecaptchaService::heldCount() const {
  const std::lock_guard lock(state_->mutex);
  return state_->held.size();
}

std::vector<std::string> SimulatedRecaptchaService::fetchedSiteKeys() const {
  const std::lock_guard lock(state_->mutex);
  return state_->fetched;
}

std::vector<SimulatedRecaptchaService::Execution> SimulatedRecaptchaService::executions() const {
  const std::lock_guard lock(state_->mutex);
  return state_->executions;
}

void SimulatedRecaptchaService::fetchClient(const std::string& siteKey, FetchCompletion completion) {
  // An empty completion is ignored: that fetch is neither recorded nor answered.
  if (!completion) return;
  state_->fetch(siteKey, std::move(completion));
}

ScopedRecaptchaBackend::ScopedRecaptchaBackend(std::shared_ptr<platform::recaptcha::RecaptchaBackend> backend) {
  platform::recaptcha::setRecaptchaBackend(std::move(backend));
}

ScopedRecaptchaBackend::~ScopedRecaptchaBackend() { platform::recaptcha::setRecaptchaBackend(nullptr); }

}  // namespace vornik::testing
