// Platform passkeys through the authorization controller.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/passkeys/IPasskeyProvider.h"
#include "vornik/shared/common/serialization/Json.h"

namespace vornik::platform::authservices {
class AuthorizationController;
class AuthorizationCredential;
class AuthorizationRequest;
}  // namespace vornik::platform::authservices

namespace vornik::sdk::passkeys {

class PasskeysDelegate;

/// Registers passkeys and signs in with them through the platform's authorization controller.
/// The challenge and the user id of the options go to the platform as the UTF-8 bytes of their
/// text, never Base64-decoded. The answer is the platform's client-data JSON, byte for byte.
///
/// Held by `std::shared_ptr`, compared by identity; it must outlive the operations it runs.
/// Operations run in the caller's context and may be called from any thread. One request at a
/// time: an operation started while another one of the same provider waits for the platform fails
/// at once (PasskeysException whose cause is platform::IllegalStateException) and leaves the
/// waiting one alone, so that a cancellation always reaches the controller of its own request.
/// Cancelling the calling task sends `cancel` to the request's controller and ends the operation
/// with PasskeysException whose cause is CancellationException.
class VORNIK_SDK_EXPORT PasskeyProvider final : public IPasskeyProvider {
 public:
  PasskeyProvider();
  ~PasskeyProvider() override;
  PasskeyProvider(const PasskeyProvider&) = delete;
  PasskeyProvider& operator=(const PasskeyProvider&) = delete;

  /// Always true.
  bool isSupported() const override { return isSupported_; }

  /// Raises PasskeysException, whose cause is: the serializer's error for bad options (not JSON,
  /// a required key missing, null or of the wrong type); platform::IllegalStateException when the
  /// platform gives no passkey provider for the domain (empty or not a domain name) or no
  /// controller, when the credential is of another kind, or when another request is in flight;
  /// PasskeyAuthorizationFailedError with the platform's description when the platform reports a
  /// failure (cancelled sheet, no credential, no passcode, ...); CancellationException; or
  /// InvalidPasskeyCredentialError when the client data is not UTF-8. A null `parameters` gives
  /// PasskeysException with platform::InvalidArgumentException.
  asio::awaitable<std::string> createPublicKeyCredential(std::shared_ptr<const PasskeysParameters> parameters,
                                                         std::shared_ptr<const data::VornikDispatchers> dispatchers,
                                                         std::string json) override;
  /// As createPublicKeyCredential, for an assertion.
  asio::awaitable<std::string> getPublicKeyCredential(std::shared_ptr<const PasskeysParameters> parameters,
                                                      std::shared_ptr<const data::VornikDispatchers> dispatchers,
                                                      std::string json) override;

  /// Performs `requests` (with the option "prefer immediately available credentials" when asked)
  /// and answers the credential that the platform delivered. Raises what the platform reported
  /// (PasskeyAuthorizationFailedError), CancellationException, or IllegalStateException (no
  /// controller; another request in flight). Not wrapped in PasskeysException.
  asio::awaitable<std::shared_ptr<const platform::authservices::AuthorizationCredential>> getCredentialResponse(
      std::vector<std::shared_ptr<const platform::authservices::AuthorizationRequest>> requests,
      bool preferImmediatelyAvailableCredentials);

  /// The controller and delegate of the last request: set when a request starts, cleared when it
  /// ends with a credential, kept after a failure until the next request replaces them.
  std::shared_ptr<platform::authservices::AuthorizationController> currentController() const;
  std::shared_ptr<PasskeysDelegate> currentDelegate() const;

 private:
  const serialization::Json jsonReader_;
  mutable std::mutex mutex_;
  std::shared_ptr<PasskeysDelegate> currentDelegate_;
  std::shared_ptr<platform::authservices::AuthorizationController> currentController_;
  std::atomic<bool> requestInFlight_{false};
  const bool isSupported_;
};

}  // namespace vornik::sdk::passkeys
