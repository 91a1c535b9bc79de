/*
 * Obtains an OAuthResult either through a browser web authentication session or through Sign in
 * with Apple. getOAuthToken moves the work onto the I/O dispatcher, where the start URL or the
 * nonce is prepared. It then hops to the main dispatcher to start the platform UI and waits on a
 * CancellableWait until a completion resumes it. The Apple flow registers its controller and
 * delegate under mutex_, so only one Apple flow runs at a time and a cancellation reaches that
 * controller; both are cleared when the flow ends. getOAuthToken turns exceptions into Error
 * results, except those that platform::isFatalError flags.
 */
#include "vornik/shared/ios/oauth/OAuthProvider.h"

#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "vornik/platform/async/CancellableWait.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/authservices/AppleIDProvider.h"
#include "vornik/platform/authservices/AuthorizationController.h"
#include "vornik/platform/authservices/WebAuthenticationSession.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/data/PublicTokenInfo.h"
#include "vornik/shared/common/data/SSOError.h"
#include "vornik/shared/common/data/VornikDispatchers.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/oauth/OAuthStartParameters.h"
#include "vornik/shared/common/oauth/OAuthStartUrl.h"
#include "vornik/shared/common/pkce/PKCEClient.h"
#include "vornik/shared/common/utils/DataText.h"
#include "vornik/shared/ios/oauth/DefaultPresenterContext.h"
#include "vornik/shared/ios/oauth/OAuthCallback.h"

namespace vornik::sdk::oauth {
namespace {

namespace auth = platform::authservices;
using platform::async::withDispatcher;
using ResultWait = platform::async::CancellableWait<OAuthResult>;

// Throws InvalidArgumentException "<what> is null" for an empty pointer; otherwise returns a
// reference that stays valid only as long as the caller's pointer.
template <class T>
const T& checked(const std::shared_ptr<T>& value, const char* what) {
  if (!value) throw platform::InvalidArgumentException(std::string(what) + " is null");
  return *value;
}

// The present parts of the name, in order, joined by single blanks. A part that is present but
// empty still takes its place, so its blanks stay.
std::string fullNameText(const std::optional<auth::PersonNameComponents>& name) {
  std::string text;
  if (!name) return text;
  bool first = true;
  // Example: given "Ada", no middle name and an empty family name, the result is "Ada " with a
  // trailing blank.
  for (const auto* part : {&name->givenName, &name->middleName, &name->familyName}) {
    if (!part->has_value()) continue;
    if (!first) text += ' ';
    text += **part;
    first = false;
  }
  return text;
}

}  // namespace

/// The controller's delegate of one Sign in with Apple flow: ends the flow's wait with its result.
/// Called by the platform on threads of its own; an outcome after the wait ended is dropped.
class AppleIdTokenDelegate final : public auth::AuthorizationControllerDelegate {
 public:
  AppleIdTokenDelegate(std::string rawNonce, ResultWait::Completion completion)
      : rawNonce_(std::move(rawNonce)), completion_(std::move(completion)) {}

  void authorizationControllerDidCompleteWithAuthorization(auth::AuthorizationController&,
                                                           const auth::Authorization& authorization) override {
    completion_.resume(resultOf(authorization));
  }

  void authorizationControllerDidCompleteWithError(auth::AuthorizationController&,
                                                   const platform::Error& error) override {
    completion_.resume(Error(error.localizedDescription()));
  }

 private:
  // Checks in order: the credential type, the presence of an identity token, then whether the
  // token is UTF-8. The IDToken carries the raw nonce, not the encoded challenge placed on the
  // request.
  OAuthResult resultOf(const auth::Authorization& authorization) const {
    const auto* credential = dynamic_cast<const auth::AppleIDCredential*>(authorization.credential.get());
    if (credential == nullptr) return Error("Invalid authorization credential");
    if (!credential->identityToken()) return Error("Missing authorization credential ID token");
    auto token = utils::toUtf8String(*credential->identityToken());
    if (!token) return Error("The authorization credential's ID token is not UTF-8 text");
    return IDToken(std::move(*token), rawNonce_, fullNameText(credential->fullName()));
  }

  const std::string rawNonce_;
  const ResultWait::Completion completion_;
};

// Lower-case hex, two digits per byte, high nibble first; for example, {0x0A, 0xFF} gives "0aff".
std::string toHexString(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const auto byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

// Rejecting a null client here lets the Apple flow use encryptionClient_ without checking it
// again.
OAuthProvider::OAuthProvider(std::string packageName,
                             std::shared_ptr<encryption::VornikEncryptionClient> encryptionClient)
    : packageName_(std::move(packageName)), encryptionClient_(std::move(encryptionClient)) {
  if (!encryptionClient_) throw platform::InvalidArgumentException(std::string("The encryption client is null"));
}

OAuthProvider::~OAuthProvider() = default;

// Copies the pointer under the lock, so the caller can use it after the lock is released.
std::shared_ptr<AppleIdTokenDelegate> OAuthProvider::currentAppleDelegate() const {
  const std::lock_guard lock(mutex_);
  return appleDelegate_;
}

std::shared_ptr<auth::AuthorizationController> OAuthProvider::currentAppleController() const {
  const std::lock_guard lock(mutex_);
  return appleController_;
}

asio::awaitable<OAuthResult> OAuthProvider::getOAuthToken(std::shared_ptr<const OAuthStartParameters> parameters,
                                                          std::shared_ptr<const pkce::PKCEClient> pkceClient,
                                                          std::shared_ptr<const data::VornikDispatchers> dispatchers,
                                                          OAuthProviderType type, std::string baseUrl,
                                                          std::shared_ptr<const data::PublicTokenInfo> publicTokenInfo) {
  // Exceptions from the null checks or from either flow are caught here and sorted after the try
  // block.
  std::exception_ptr failure;
  try {
    // The dispatchers are checked before either flow; a null value throws and is handled by the
    // catch below like any other failure.
    const auto io = checked(dispatchers, "The dispatchers").ioDispatcher();
    if (type == OAuthProviderType::APPLE) {
      // The Apple flow does not use baseUrl, publicTokenInfo or pkceClient.
      co_return co_await withDispatcher(io, attemptAppleIdTokenAuthentication(dispatchers, std::move(parameters)));
    }
    co_return co_await withDispatcher(
        io, attemptStandardOAuthAuthentication(std::move(baseUrl), std::move(publicTokenInfo), std::move(parameters),
                                               std::move(pkceClient), dispatchers));
  } catch (...) {
    failure = std::current_exception();
  }
  // Failures flagged as fatal propagate unchanged; every other failure becomes an Error result
  // below.
  if (platform::isFatalError(failure)) std::rethrow_exception(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const platform::Throwable& error) {
    // Uses the Throwable's message, or its toString when it has no message.
    co_return Error(error.message().value_or(error.toString()));
  } catch (...) {
    co_return Error(platform::describeException(failure));
  }
}

// Runs on the dispatcher the caller chose (the I/O one, from getOAuthToken); the checked calls
// throw before any URL is built.
asio::awaitable<OAuthResult> OAuthProvider::attemptStandardOAuthAuthentication(
    std::string baseUrl, std::shared_ptr<const data::PublicTokenInfo> publicTokenInfo,
    std::shared_ptr<const OAuthStartParameters> parameters, std::shared_ptr<const pkce::PKCEClient> pkceClient,
    std::shared_ptr<const data::VornikDispatchers> dispatchers) {
  std::string url = co_await generateOAuthStartUrl(packageName_, std::move(baseUrl),
                                                   checked(publicTokenInfo, "The public token info"),
                                                   checked(parameters, "The start parameters"),
                                                   checked(pkceClient, "The PKCE client"));
  // parameters was already checked non-null in the call above; when it brings no presenter, the
  // flow falls back to a new DefaultPresenterContext.
  WebContextProvider presenter = parameters->oauthPresentationContextProvider();
  if (!presenter) presenter = std::make_shared<DefaultPresenterContext>();
  co_return co_await withDispatcher(dispatchers->mainDispatcher(), launchWebAuthSession(std::move(url), presenter));
}

// Takes a ready-made URL. The checks run before any hop, the presenter is chosen on the I/O
// dispatcher, and the session starts on the main dispatcher.
asio::awaitable<OAuthResult> OAuthProvider::startBrowserFlow(std::string url,
                                                             std::shared_ptr<const OAuthStartParameters> parameters,
                                                             std::shared_ptr<const data::VornikDispatchers> dispatchers) {
  checked(parameters, "The start parameters");
  const auto& pair = checked(dispatchers, "The dispatchers");
  auto pickPresenter = [parameters]() -> asio::awaitable<WebContextProvider> {
    WebContextProvider presenter = parameters->oauthPresentationContextProvider();
    if (!presenter) presenter = std::make_shared<DefaultPresenterContext>();
    co_return presenter;
  };
  WebContextProvider presenter = co_await withDispatcher(pair.ioDispatcher(), pickPresenter());
  co_return co_await withDispatcher(pair.mainDispatcher(), launchWebAuthSession(std::move(url), presenter));
}

asio::awaitable<OAuthResult> OAuthProvider::launchWebAuthSession(std::string url, WebContextProvider presenter) {
  // url and presenter are captured by reference; both live in this coroutine's frame, which stays
  // alive until the wait returns.
  auto start = [this, &url, &presenter](ResultWait::Completion completion) {
    auto session = auth::WebAuthenticationSession::create(
        url, packageName_, [completion](std::optional<std::string> callbackURL, std::optional<platform::Error> error) {
          completion.resume(oauthResultOfSession(callbackURL, error));
        });
    // When the platform cannot create a session for the URL, the flow answers no-URI instead of
    // waiting.
    if (!session) {
      completion.resume(Error(*data::SSOError::NoURIFound().message()));
      return;
    }
    session->setPresentationContextProvider(presenter);
    // A session that does not start never completes: the flow ends here instead of waiting.
    if (!session->start()) completion.resume(Error(*data::SSOError::NoBrowserFound().message()));
  };
  co_return co_await ResultWait::wait(start);
}

asio::awaitable<OAuthResult> OAuthProvider::attemptAppleIdTokenAuthentication(
    std::shared_ptr<const data::VornikDispatchers> dispatchers, std::shared_ptr<const OAuthStartParameters> parameters) {
  // The raw nonce is the hex text of a fresh code verifier. The request carries the base64 of the
  // code challenge computed from that text's bytes, and the raw text goes to the delegate for the
  // IDToken.
  std::string rawNonce = toHexString(encryptionClient_->generateCodeVerifier());
  const std::vector<std::uint8_t> rawBytes(rawNonce.begin(), rawNonce.end());
  auto request = auth::AppleIDProvider().createRequest();
  request->setRequestedScopes({auth::kAuthorizationScopeEmail, auth::kAuthorizationScopeFullName});
  request->setNonce(platform::base64Encode(encryptionClient_->generateCodeChallenge(rawBytes)));
  co_return co_await withDispatcher(dispatchers->mainDispatcher(),
                                    performAppleRequest(std::move(request), std::move(rawNonce), parameters));
}

asio::awaitable<OAuthResult> OAuthProvider::performAppleRequest(std::shared_ptr<auth::AppleIDRequest> request,
                                                                std::string rawNonce,
                                                                std::shared_ptr<const OAuthStartParameters> parameters) {
  // Set only once this flow has registered its controller, so the cleanup below clears this flow's
  // state and nobody else's.
  std::shared_ptr<auth::AuthorizationController> mine;
  auto start = [this, &request, &rawNonce, &parameters, &mine](ResultWait::Completion completion) -> std::function<void()> {
    auto controller = auth::AuthorizationController::create({request});
    // Exceptions thrown inside start, here or in the in-progress check, are caught around the wait
    // below.
    if (!controller) throw platform::IllegalStateException(std::string("The platform gave no authorization controller"));
    auto delegate = std::make_shared<AppleIdTokenDelegate>(rawNonce, std::move(completion));
    AppleContextProvider presenter = parameters ? parameters->applePresentationContextProvider() : nullptr;
    if (!presenter) presenter = std::make_shared<DefaultPresenterContext>();
    controller->setPresentationContextProvider(std::move(presenter));
    controller->setDelegate(delegate);
    {
      // One flow at a time: a cancellation must reach the controller of its own flow.
      const std::lock_guard lock(mutex_);
      // A second flow throws before storing anything, leaving mine null, so its cleanup leaves the
      // running flow registered.
      if (appleController_) {
        throw platform::IllegalStateException(std::string("A Sign in with Apple flow is already in progress"));
      }
      appleDelegate_ = delegate;
      appleController_ = controller;
    }
    mine = controller;
    controller->performRequests();
    // The returned callable cancels whichever controller is registered at the moment it runs, read
    // under the lock.
    return [this] {
      if (auto current = currentAppleController()) current->cancel();
    };
  };
  std::optional<OAuthResult> result;
  std::exception_ptr failure;
  try {
    result = co_await ResultWait::wait(start);
  } catch (...) {
    failure = std::current_exception();
  }
  {
    // Cleared whatever ended the flow, so that a cancelled flow does not block the next one.
    const std::lock_guard lock(mutex_);
    // Clears only when the registered controller is still this flow's own; a rejected flow never
    // clears another flow's state.
    if (mine && appleController_ == mine) {
      appleDelegate_.reset();
      appleController_.reset();
    }
  }
  // The exception is rethrown only after the cleanup above; without a failure, the wait has set
  // result.
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*result);
}

}  // namespace vornik::sdk::oauth
