// The authorization controller: performs passkey requests and reports the outcome to a delegate.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/authservices/Authorization.h"
#include "vornik/platform/authservices/AuthorizationError.h"
#include "vornik/platform/authservices/PresentationAnchor.h"
#include "vornik/platform/foundation/Error.h"

namespace vornik::platform::authservices {

/// Options of performRequestsWithOptions.
using RequestOptions = std::uint32_t;
/// Answer only from credentials available on this device at once; show no other way to sign in.
inline constexpr RequestOptions kPreferImmediatelyAvailableCredentials = 1;

class AuthorizationController;

/// Receives the outcome of a controller's requests. The controller calls exactly one of the two
/// members once per performance, on a thread of its own (never the thread that called perform or
/// cancel). Once the libraries stop (platform/dispatch/ThreadOwner.h), a performance still running
/// ends with AuthorizationErrorCode::Canceled, and one started or cancelled later gets Canceled at
/// once on the calling thread.
class VORNIK_PLATFORM_EXPORT AuthorizationControllerDelegate {
 public:
  virtual ~AuthorizationControllerDelegate();
  virtual void authorizationControllerDidCompleteWithAuthorization(AuthorizationController& controller,
                                                                   const Authorization& authorization) = 0;
  /// `error` is in kAuthorizationErrorDomain.
  virtual void authorizationControllerDidCompleteWithError(AuthorizationController& controller,
                                                           const Error& error) = 0;
};

/// Tells a controller over which window to present its interface.
class VORNIK_PLATFORM_EXPORT AuthorizationControllerPresentationContextProviding {
 public:
  virtual ~AuthorizationControllerPresentationContextProviding();
  /// Asked once per performance, on the thread that called performRequests. A null answer or an
  /// exception leaves the interface without a parent window; the performance goes on.
  virtual PresentationAnchor presentationAnchorForAuthorizationController(AuthorizationController& controller) = 0;
};

/// The part of the platform that answers requests: the software passkey authenticator of this
/// machine by default (PlatformPasskeyAuthenticator), which answers every other request, such as
/// an AppleIDRequest, with AuthorizationErrorCode::NotHandled, as a device without that service
/// does; tests install others (testing/SimulatedAppleIDBackend).
class VORNIK_PLATFORM_EXPORT AuthorizationBackend {
 public:
  virtual ~AuthorizationBackend();
  /// Answers `requests` (never empty, no null element) with a credential or an error in
  /// kAuthorizationErrorDomain. Runs on a thread of the controller's own and may block it while the
  /// user is asked. `cancelled` turns true when the controller is cancelled meanwhile; the answer
  /// is dropped then, so a backend may stop early. Must not raise.
  virtual std::variant<Authorization, Error> perform(
      const std::vector<std::shared_ptr<const AuthorizationRequest>>& requests, RequestOptions options,
      const std::atomic<bool>& cancelled) = 0;
};

/// The backend of the process (the software passkey authenticator unless replaced). Thread-safe.
VORNIK_PLATFORM_EXPORT std::shared_ptr<AuthorizationBackend> currentAuthorizationBackend();
/// Replaces the backend of the process; null goes back to the default. Controllers already
/// performing keep the backend they started with. Thread-safe.
VORNIK_PLATFORM_EXPORT void setAuthorizationBackend(std::shared_ptr<AuthorizationBackend> backend);

/// Performs one list of requests once. Held by `std::shared_ptr`; a performance in progress keeps
/// its controller alive. All members are thread-safe.
class VORNIK_PLATFORM_EXPORT AuthorizationController final
    : public std::enable_shared_from_this<AuthorizationController> {
 public:
  /// A controller for `requests`, or null when the list is empty or holds a null request.
  static std::shared_ptr<AuthorizationController> create(
      std::vector<std::shared_ptr<const AuthorizationRequest>> requests);

  const std::vector<std::shared_ptr<const AuthorizationRequest>>& authorizationRequests() const { return requests_; }

  /// The delegate, held weakly (its owner keeps it alive); a delegate that is gone or not set
  /// receives nothing.
  void setDelegate(std::weak_ptr<AuthorizationControllerDelegate> delegate);

  /// The provider of the window to present over, held strongly until the controller dies (a
  /// provider made only for this controller stays alive); null: none.
  void setPresentationContextProvider(std::shared_ptr<AuthorizationControllerPresentationContextProviding> provider);
  std::shared_ptr<AuthorizationControllerPresentationContextProviding> presentationContextProvider() const;

  /// Starts the requests with no options / with `options`, and returns at once. Only the first
  /// call on a controller starts anything; later calls are ignored.
  void performRequests();
  void performRequestsWithOptions(RequestOptions options);

  /// Ends a performance in progress: the delegate receives AuthorizationErrorCode::Canceled and
  /// the backend's later answer is dropped. Nothing happens once the outcome was reported, or
  /// before performance started (the later performance is then cancelled at once).
  void cancel();

 private:
  explicit AuthorizationController(std::vector<std::shared_ptr<const AuthorizationRequest>> requests);
  void start(RequestOptions options);
  // Reports `outcome` unless another outcome was reported first.
  void report(const std::variant<Authorization, Error>& outcome);

  const std::vector<std::shared_ptr<const AuthorizationRequest>> requests_;
  mutable std::mutex mutex_;
  std::weak_ptr<AuthorizationControllerDelegate> delegate_;
  std::shared_ptr<AuthorizationControllerPresentationContextProviding> presentationContextProvider_;
  std::atomic<bool> started_{false};
  std::atomic<bool> reported_{false};
  std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vornik::platform::authservices
