#include "vornik/platform/authservices/AuthorizationController.h"

#include <exception>
#include <utility>

#include "vornik/platform/dispatch/DroppedFailures.h"
#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/authservices/PlatformPasskeyAuthenticator.h"
#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/foundation/ProcessSetting.h"

namespace vornik::platform::authservices {
namespace {

ProcessSetting<std::shared_ptr<AuthorizationBackend>>& backendSetting() {
  static NoDestructor<ProcessSetting<std::shared_ptr<AuthorizationBackend>>> setting;
  return *setting;
}

std::shared_ptr<AuthorizationBackend> defaultBackend() {
  static const NoDestructor<std::shared_ptr<AuthorizationBackend>> backend(
      std::make_shared<PlatformPasskeyAuthenticator>());
  return *backend;
}

}  // namespace

AuthorizationControllerDelegate::~AuthorizationControllerDelegate() = default;
AuthorizationControllerPresentationContextProviding::~AuthorizationControllerPresentationContextProviding() = default;
AuthorizationBackend::~AuthorizationBackend() = default;

std::shared_ptr<AuthorizationBackend> currentAuthorizationBackend() {
  auto backend = backendSetting().get();
  return backend ? backend : defaultBackend();
}

void setAuthorizationBackend(std::shared_ptr<AuthorizationBackend> backend) {
  backendSetting().set(std::move(backend));
}

std::shared_ptr<AuthorizationController> AuthorizationController::create(
    std::vector<std::shared_ptr<const AuthorizationRequest>> requests) {
  if (requests.empty()) return nullptr;
  for (const auto& request : requests) {
    if (!request) return nullptr;
  }
  return std::shared_ptr<AuthorizationController>(new AuthorizationController(std::move(requests)));
}

AuthorizationController::AuthorizationController(std::vector<std::shared_ptr<const AuthorizationRequest>> requests)
    : requests_(std::move(requests)) {}

void AuthorizationController::setDelegate(std::weak_ptr<AuthorizationControllerDelegate> delegate) {
  const std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void AuthorizationController::setPresentationContextProvider(
    std::shared_ptr<AuthorizationControllerPresentationContextProviding> provider) {
  const std::lock_guard lock(mutex_);
  presentationContextProvider_ = std::move(provider);
}

std::shared_ptr<AuthorizationControllerPresentationContextProviding>
AuthorizationController::presentationContextProvider() const {
  const std::lock_guard lock(mutex_);
  return presentationContextProvider_;
}

void AuthorizationController::performRequests() { start(0); }

void AuthorizationController::performRequestsWithOptions(RequestOptions options) { start(options); }

void AuthorizationController::start(RequestOptions options) {
  if (started_.exchange(true)) return;
  // The backends of this machine show nothing over the anchor; it is asked for as the platform
  // asks for it, so that a provider sees the same calls.
  if (const auto provider = presentationContextProvider()) {
    try {
      (void)provider->presentationAnchorForAuthorizationController(*this);
    } catch (...) {
      reportDroppedFailure("a presentation context provider", std::current_exception());
    }
  }
  // The backend may block while the user is asked, so each performance runs on a thread of its
  // own (on a shared pool, prompts could hold every thread while work they wait for is queued);
  // the delegate hears from that thread, as the platform calls delegates on threads of its own.
  // The stop cancels the performance, and an outcome reached once the process stops is reported
  // as a cancellation: the delegate's work would otherwise run beside the libraries' exit.
  auto perform = [self = shared_from_this(), backend = currentAuthorizationBackend(), options,
                  cancelled = cancelled_] {
    if (cancelled->load()) {
      self->report(authorizationError(AuthorizationErrorCode::Canceled, "The operation was canceled."));
      return;
    }
    std::variant<Authorization, Error> outcome =
        authorizationError(AuthorizationErrorCode::Unknown, "The authorization failed.");
    try {
      outcome = backend->perform(self->requests_, options, *cancelled);
    } catch (const std::exception& error) {
      outcome = authorizationError(AuthorizationErrorCode::Failed, error.what());
    }
    if (dispatch::isShuttingDown()) {
      outcome = authorizationError(AuthorizationErrorCode::Canceled, "The operation was canceled.");
    }
    self->report(outcome);
  };
  if (!dispatch::startOwnedThread("vornik-auth", "authorization work", std::move(perform),
                                  [cancelled = cancelled_] { cancelled->store(true); })) {
    report(authorizationError(AuthorizationErrorCode::Canceled, "The operation was canceled."));
  }
}

void AuthorizationController::cancel() {
  cancelled_->store(true);
  if (!started_.load() || reported_.load()) return;
  auto reportCancel = [self = shared_from_this()] {
    self->report(authorizationError(AuthorizationErrorCode::Canceled, "The operation was canceled."));
  };
  if (!dispatch::startOwnedThread("vornik-auth", "authorization work", reportCancel, {})) reportCancel();
}

void AuthorizationController::report(const std::variant<Authorization, Error>& outcome) {
  if (reported_.exchange(true)) return;
  std::shared_ptr<AuthorizationControllerDelegate> delegate;
  {
    const std::lock_guard lock(mutex_);
    delegate = delegate_.lock();
  }
  if (!delegate) return;
  try {
    if (const auto* authorization = std::get_if<Authorization>(&outcome)) {
      delegate->authorizationControllerDidCompleteWithAuthorization(*this, *authorization);
    } else {
      delegate->authorizationControllerDidCompleteWithError(*this, std::get<Error>(outcome));
    }
  } catch (...) {
    // A delegate that raises must not end the process from a thread of the platform's own.
    reportDroppedFailure("an authorization controller delegate", std::current_exception());
  }
}

}  // namespace vornik::platform::authservices
