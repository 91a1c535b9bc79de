// The authorization controller's delegate of one passkey request. Internal to the core.
#pragma once

#include <memory>

#include "vornik/platform/async/CancellableWait.h"
#include "vornik/platform/authservices/AuthorizationController.h"

namespace vornik::sdk::passkeys {

/// Ends the wait of its request with the delivered credential, or with
/// PasskeyAuthorizationFailedError carrying the platform error's localized description. Called by
/// the platform on threads of its own; an outcome that arrives after the wait was cancelled is
/// dropped.
class PasskeysDelegate final : public platform::authservices::AuthorizationControllerDelegate {
 public:
  using Wait = platform::async::CancellableWait<std::shared_ptr<const platform::authservices::AuthorizationCredential>>;

  explicit PasskeysDelegate(Wait::Completion wait) : wait_(std::move(wait)) {}

  void authorizationControllerDidCompleteWithAuthorization(
      platform::authservices::AuthorizationController& controller,
      const platform::authservices::Authorization& authorization) override;
  void authorizationControllerDidCompleteWithError(platform::authservices::AuthorizationController& controller,
                                                   const platform::Error& error) override;

 private:
  Wait::Completion wait_;
};

}  // namespace vornik::sdk::passkeys
