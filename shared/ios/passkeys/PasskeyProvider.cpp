/*
 * Performs passkey registration and passkey assertion through the platform authorization
 * controller. createPublicKeyCredential and getPublicKeyCredential each decode the JSON options,
 * build one platform request from a credential provider for the parameters' domain, and await
 * getCredentialResponse. That method creates a controller and a PasskeysDelegate, publishes both
 * as current under mutex_, performs the request and suspends until the delegate resumes or fails
 * the wait. An InFlight guard allows one request per provider at a time, and cancelling the
 * waiting task cancels the current controller. Both operations answer the credential's client data
 * JSON as text; every failure except a fatal one reaches the caller as a PasskeysException.
 */
#include "vornik/shared/ios/passkeys/PasskeyProvider.h"

#include <exception>
#include <functional>
#include <utility>

#include "vornik/platform/async/CancellableWait.h"
#include "vornik/platform/authservices/Authorization.h"
#include "vornik/platform/authservices/AuthorizationController.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/passkeys/PasskeysException.h"
#include "vornik/shared/common/passkeys/PasskeysOptions.h"
#include "vornik/shared/common/passkeys/PasskeysParameters.h"
#include "vornik/shared/common/utils/DataText.h"
#include "vornik/shared/ios/encryption/DataConversions.h"
#include "vornik/shared/ios/passkeys/PasskeysDelegate.h"

namespace vornik::sdk::passkeys {
namespace {

namespace auth = platform::authservices;
using encryption::toNSData;

// Takes the bytes of the text exactly as they are, with no terminator: "abc" becomes 61 62 63.
// This is how the challenge and the user id are sent.
std::vector<std::uint8_t> utf8Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Null parameters raise InvalidArgumentException, and a domain for which the platform gives no
// provider raises IllegalStateException; both end up as the cause of a PasskeysException.
std::shared_ptr<auth::PlatformPublicKeyCredentialProvider> platformProvider(
    const std::shared_ptr<const PasskeysParameters>& parameters) {
  if (!parameters) throw platform::InvalidArgumentException(std::string("The passkey parameters are null"));
  auto provider = auth::PlatformPublicKeyCredentialProvider::create(parameters->domain());
  if (!provider) {
    throw platform::IllegalStateException("The platform gave no passkey provider for the domain '" +
                                          parameters->domain() + "'");
  }
  return provider;
}

// The client data of the credential as text; raises the failure the caller receives otherwise.
std::string clientDataText(const platform::Data& rawClientDataJSON) {
  auto text = utils::toUtf8String(rawClientDataJSON);
  // The PasskeysException raised here passes through rethrowAsPasskeysException unchanged, so the
  // caller sees InvalidPasskeyCredentialError as the cause rather than a wrapped wrapper.
  if (!text) throw PasskeysException(std::make_exception_ptr(InvalidPasskeyCredentialError()));
  return std::move(*text);
}

// Every failure of an operation reaches the caller as one PasskeysException with the failure as
// cause; a PasskeysException raised on purpose passes unchanged, and so does running out of memory.
[[noreturn]] void rethrowAsPasskeysException(std::exception_ptr error) {
  try {
    // Rethrowing the stored exception lets the catch clauses choose the handling by its type.
    std::rethrow_exception(error);
  } catch (const PasskeysException&) {
    throw;
  } catch (...) {
    if (platform::isFatalError(error)) throw;
    throw PasskeysException(std::move(error));
  }
}

// Marks the provider busy for one request.
class InFlight {
 public:
  // exchange sets the flag and returns its previous value in one atomic step, so of two concurrent
  // requests exactly one sees false. The other throws before owning the flag, and because its
  // constructor failed no destructor runs, so the first request's flag stays set.
  explicit InFlight(std::atomic<bool>& flag) : flag_(flag) {
    if (flag_.exchange(true)) {
      throw platform::IllegalStateException(std::string("Another passkey request of this provider is in progress"));
    }
  }
  // The guard lives in the coroutine frame, so the flag is cleared on every way out of the
  // request, including an exception or a cancelled wait.
  ~InFlight() { flag_.store(false); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

void PasskeysDelegate::authorizationControllerDidCompleteWithAuthorization(auth::AuthorizationController&,
                                                                           const auth::Authorization& authorization) {
  // Resumes the waiting coroutine with the credential; the operation then checks which kind of
  // credential it is.
  wait_.resume(authorization.credential);
}

void PasskeysDelegate::authorizationControllerDidCompleteWithError(auth::AuthorizationController&,
                                                                   const platform::Error& error) {
  // Only the error's localized description is carried forward, inside
  // PasskeyAuthorizationFailedError.
  wait_.fail(std::make_exception_ptr(PasskeyAuthorizationFailedError(error.localizedDescription())));
}

// Unknown keys are ignored, so options JSON with fields beyond those the options types declare
// still decodes.
PasskeyProvider::PasskeyProvider() : jsonReader_(serialization::Json{.ignoreUnknownKeys = true}), isSupported_(true) {}

PasskeyProvider::~PasskeyProvider() = default;

std::shared_ptr<auth::AuthorizationController> PasskeyProvider::currentController() const {
  const std::lock_guard lock(mutex_);
  return currentController_;
}

std::shared_ptr<PasskeysDelegate> PasskeyProvider::currentDelegate() const {
  const std::lock_guard lock(mutex_);
  return currentDelegate_;
}

asio::awaitable<std::shared_ptr<const auth::AuthorizationCredential>> PasskeyProvider::getCredentialResponse(
    std::vector<std::shared_ptr<const auth::AuthorizationRequest>> requests,
    bool preferImmediatelyAvailableCredentials) {
  // Held across the co_await below, so a second request made while this one waits is refused with
  // IllegalStateException.
  const InFlight inFlight(requestInFlight_);
  // requests is captured by reference; it lives in this coroutine's frame, which stays alive while
  // the wait is in progress.
  auto start = [this, &requests, preferImmediatelyAvailableCredentials](
                   PasskeysDelegate::Wait::Completion wait) -> std::function<void()> {
    auto controller = auth::AuthorizationController::create(requests);
    if (!controller) throw platform::IllegalStateException(std::string("The platform gave no authorization controller"));
    auto delegate = std::make_shared<PasskeysDelegate>(std::move(wait));
    controller->setDelegate(delegate);
    {
      // Published before the requests are performed, so currentController() and currentDelegate()
      // report them while the platform is handling the request.
      const std::lock_guard lock(mutex_);
      currentDelegate_ = delegate;
      currentController_ = controller;
    }
    if (preferImmediatelyAvailableCredentials) {
      controller->performRequestsWithOptions(auth::kPreferImmediatelyAvailableCredentials);
    } else {
      controller->performRequests();
    }
    // Runs when the calling task is cancelled while it waits.
    return [this] {
      std::shared_ptr<auth::AuthorizationController> current;
      {
        const std::lock_guard lock(mutex_);
        current = currentController_;
      }
      if (current) current->cancel();
    };
  };
  auto credential = co_await PasskeysDelegate::Wait::wait(start);
  {
    // Drops the provider's references to the finished controller and delegate once a credential
    // has arrived.
    const std::lock_guard lock(mutex_);
    currentDelegate_.reset();
    currentController_.reset();
  }
  co_return credential;
}

asio::awaitable<std::string> PasskeyProvider::createPublicKeyCredential(
    std::shared_ptr<const PasskeysParameters> parameters, std::shared_ptr<const data::VornikDispatchers> /*dispatchers*/,
    std::string json) {
  std::exception_ptr failure;
  // Every exception raised in this block, from decoding the JSON through the awaited request to
  // reading the client data, is kept and rethrown after the handler as a PasskeysException.
  try {
    const auto provider = platformProvider(parameters);
    const auto options = jsonReader_.decodeFromString(PasskeysRegisterResponse::serializer(), json);
    std::shared_ptr<const auth::AuthorizationRequest> request = provider->createCredentialRegistrationRequest(
        toNSData(utf8Bytes(options.challenge())), options.user().displayName(), toNSData(utf8Bytes(options.user().id())));
    std::vector<std::shared_ptr<const auth::AuthorizationRequest>> requests{std::move(request)};
    const auto credential =
        co_await getCredentialResponse(std::move(requests), parameters->preferImmediatelyAvailableCredentials());
    // The controller can answer any kind of credential, so the cast checks that it is a
    // registration. A null credential also fails the cast and raises IllegalStateException.
    const auto* registration = dynamic_cast<const auth::PublicKeyCredentialRegistration*>(credential.get());
    if (registration == nullptr) {
      throw platform::IllegalStateException(std::string("The credential is not a passkey registration"));
    }
    // Only the client data JSON is answered; nothing else from the registration is returned.
    co_return clientDataText(registration->rawClientDataJSON());
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowAsPasskeysException(std::move(failure));
}

asio::awaitable<std::string> PasskeyProvider::getPublicKeyCredential(
    std::shared_ptr<const PasskeysParameters> parameters, std::shared_ptr<const data::VornikDispatchers> /*dispatchers*/,
    std::string json) {
  std::exception_ptr failure;
  try {
    const auto provider = platformProvider(parameters);
    // "userId" is read and not used: the request names no allowed credentials.
    const auto options = jsonReader_.decodeFromString(PasskeysAuthenticateResponse::serializer(), json);
    // The assertion request carries only the challenge.
    std::shared_ptr<const auth::AuthorizationRequest> request =
        provider->createCredentialAssertionRequest(toNSData(utf8Bytes(options.challenge())));
    std::vector<std::shared_ptr<const auth::AuthorizationRequest>> requests{std::move(request)};
    const auto credential =
        co_await getCredentialResponse(std::move(requests), parameters->preferImmediatelyAvailableCredentials());
    // Same check as for registration, but for an assertion: any other kind of credential, or none,
    // raises IllegalStateException.
    const auto* assertion = dynamic_cast<const auth::PublicKeyCredentialAssertion*>(credential.get());
    if (assertion == nullptr) {
      throw platform::IllegalStateException(std::string("The credential is not a passkey assertion"));
    }
    co_return clientDataText(assertion->rawClientDataJSON());
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowAsPasskeysException(std::move(failure));
}

}  // namespace vornik::sdk::passkeys
