// A context for evaluating authentication policies: may the user be asked, and ask them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/Error.h"
#include "vornik/platform/localauth/AuthenticationDevice.h"

namespace vornik::platform::localauth {

/// Evaluates policies on one device. Not safe for concurrent use of one context from several
/// threads; use one context per operation, as the platform expects.
class VORNIK_PLATFORM_EXPORT AuthenticationContext {
 public:
  /// A context on the process's current device (currentAuthenticationDevice()).
  AuthenticationContext();
  /// A context on `device`; null means the current device.
  explicit AuthenticationContext(std::shared_ptr<AuthenticationDevice> device);

  /// Whether `policy` can be evaluated now. On false, stores the framework's error
  /// (kAuthenticationErrorDomain: biometry not available, passcode not set, not enrolled) in
  /// `*error` when `error` is not null; on true `*error` is left untouched.
  bool canEvaluatePolicy(Policy policy, std::optional<Error>* error) const;

  /// Reply of an evaluation: success, or false and the framework's error.
  using Reply = std::function<void(bool success, std::optional<Error> error)>;

  /// Asks the user to authenticate for `policy` with the prompt text `localizedReason` and the
  /// titles set on this context. Returns at once; `reply` runs exactly once, on a thread of the
  /// framework's own (never the caller's), after the user answered, or without a prompt when the
  /// policy cannot be evaluated (then with the error canEvaluatePolicy would give). Once the
  /// libraries stop (platform/dispatch/ThreadOwner.h) the answer is SystemCancel: for a prompt
  /// still shown, when the user answers; for a later call, at once on the calling thread.
  /// Raises InvalidArgumentException (and never calls `reply`) when `localizedReason` is empty or
  /// `reply` is empty.
  void evaluatePolicy(Policy policy, const std::string& localizedReason, Reply reply);

  void setLocalizedReason(std::optional<std::string> reason) { localizedReason_ = std::move(reason); }
  void setLocalizedFallbackTitle(std::optional<std::string> title) { fallbackTitle_ = std::move(title); }
  void setLocalizedCancelTitle(std::optional<std::string> title) { cancelTitle_ = std::move(title); }
  const std::optional<std::string>& localizedReason() const { return localizedReason_; }
  const std::optional<std::string>& localizedFallbackTitle() const { return fallbackTitle_; }
  const std::optional<std::string>& localizedCancelTitle() const { return cancelTitle_; }

  /// The kind of biometry of the device.
  BiometryType biometryType() const;

 private:
  std::shared_ptr<AuthenticationDevice> device_;
  std::optional<std::string> localizedReason_;
  std::optional<std::string> fallbackTitle_;
  std::optional<std::string> cancelTitle_;
};

}  // namespace vornik::platform::localauth
