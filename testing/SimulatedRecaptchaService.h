// A simulated reCAPTCHA Enterprise service for tests: tokens, failures and slow answers, all set
// by the test.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "vornik/platform/recaptcha/Recaptcha.h"

namespace vornik::testing {

/// Fetches succeed for every site key and executions answer "rc-token-<site key>-<n>", n counting
/// executions of the whole service from 1, until the test makes them fail or slow. Answers arrive
/// on threads of the I/O dispatcher. Every member may be called from any thread.
class SimulatedRecaptchaService final : public platform::recaptcha::RecaptchaBackend {
 public:
  struct Execution {
    std::string siteKey;
    std::string action;
    std::chrono::milliseconds timeout;
  };

  SimulatedRecaptchaService();
  ~SimulatedRecaptchaService() override;

  /// Every later fetch fails with `error`; null lets fetches succeed again.
  void failFetches(std::exception_ptr error);
  /// Every later execution fails with `error`; null lets executions answer tokens again.
  void failExecutions(std::exception_ptr error);
  /// While slow, fetches and executions are held without an answer until releaseHeld(); those
  /// still held when the service dies are dropped unanswered.
  void setSlow(bool slow);
  /// Answers every held fetch and execution as the service now would; answers how many there were.
  std::size_t releaseHeld();
  std::size_t heldCount() const;

  /// The site keys of every fetch, in order.
  std::vector<std::string> fetchedSiteKeys() const;
  /// Every execution, in order.
  std::vector<Execution> executions() const;

  void fetchClient(const std::string& siteKey, platform::recaptcha::FetchCompletion completion) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

/// Makes `backend` the process's reCAPTCHA backend until this object dies, then restores the default.
class ScopedRecaptchaBackend {
 public:
  explicit ScopedRecaptchaBackend(std::shared_ptr<platform::recaptcha::RecaptchaBackend> backend);
  ~ScopedRecaptchaBackend();
  ScopedRecaptchaBackend(const ScopedRecaptchaBackend&) = delete;
  ScopedRecaptchaBackend& operator=(const ScopedRecaptchaBackend&) = delete;
};

}  // namespace vornik::testing
