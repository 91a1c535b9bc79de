// Browser sign-ins through the web authentication session, and Sign in with Apple through the
// authorization controller.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/oauth/IOAuthProvider.h"

namespace vornik::platform::authservices {
class AppleIDRequest;
class AuthorizationController;
class WebAuthenticationPresentationContextProviding;
}  // namespace vornik::platform::authservices

namespace vornik::sdk::encryption {
class VornikEncryptionClient;
}

namespace vornik::sdk::oauth {

class AppleIdTokenDelegate;

/// Each byte as two lower-case hexadecimal digits, no separator.
VORNIK_SDK_EXPORT std::string toHexString(const std::vector<std::uint8_t>& bytes);

/// Held by `std::shared_ptr`, compared by identity; must outlive the flows it runs. Any thread may
/// call it. Flows answer an OAuthResult; every failure becomes its Error case.
///
/// Browser flow: the session opens over the parameters' `oauthPresentationContextProvider` (a
/// new DefaultPresenterContext when absent), listens on `packageName` as callback scheme, and its
/// outcome is read by oauthResultOfSession (OAuthCallback.h). A session that cannot start (no
/// browser: no WebKitGTK or no display) answers Error "No supported browser was found on this
/// device". Cancelling the caller ends the wait; the browser stays open and its outcome is dropped.
///
/// Sign in with Apple: one flow at a time per provider; a second started while one waits answers
/// Error "A Sign in with Apple flow is already in progress" and leaves the first alone. Cancelling
/// the caller sends `cancel` to the flow's controller.
class VORNIK_SDK_EXPORT OAuthProvider final : public IOAuthProvider {
 public:
  /// `packageName`: the application's bundle identifier. Raises platform::InvalidArgumentException
  /// for a null `encryptionClient`.
  OAuthProvider(std::string packageName, std::shared_ptr<encryption::VornikEncryptionClient> encryptionClient);
  ~OAuthProvider() override;
  OAuthProvider(const OAuthProvider&) = delete;
  OAuthProvider& operator=(const OAuthProvider&) = delete;

  const std::string& packageName() const { return packageName_; }
  const std::shared_ptr<encryption::VornikEncryptionClient>& encryptionClient() const { return encryptionClient_; }

  /// Always true.
  bool isSupported() const override { return isSupported_; }

  /// Sign in with Apple for APPLE (`pkceClient`, `baseUrl` and `publicTokenInfo` unread), else the
  /// browser flow on the start URL of generateOAuthStartUrl. Runs on the dispatchers' I/O
  /// dispatcher; the session and the controller are made and started on the main dispatcher.
  /// Never raises: a failure, a null argument or a cancellation becomes Error with the failure's
  /// message (or its text form when it has none).
  asio::awaitable<OAuthResult> getOAuthToken(std::shared_ptr<const OAuthStartParameters> parameters,
                                             std::shared_ptr<const pkce::PKCEClient> pkceClient,
                                             std::shared_ptr<const data::VornikDispatchers> dispatchers,
                                             OAuthProviderType type, std::string baseUrl,
                                             std::shared_ptr<const data::PublicTokenInfo> publicTokenInfo) override;

  /// Opens `url` unchanged in the browser session. A cancellation raises CancellationException;
  /// null `parameters` or `dispatchers` raise platform::InvalidArgumentException.
  asio::awaitable<OAuthResult> startBrowserFlow(std::string url, std::shared_ptr<const OAuthStartParameters> parameters,
                                                std::shared_ptr<const data::VornikDispatchers> dispatchers) override;

  /// The delegate and controller of the Sign in with Apple flow under way; null when none waits.
  std::shared_ptr<AppleIdTokenDelegate> currentAppleDelegate() const;
  std::shared_ptr<platform::authservices::AuthorizationController> currentAppleController() const;

 private:
  asio::awaitable<OAuthResult> attemptStandardOAuthAuthentication(
      std::string baseUrl, std::shared_ptr<const data::PublicTokenInfo> publicTokenInfo,
      std::shared_ptr<const OAuthStartParameters> parameters, std::shared_ptr<const pkce::PKCEClient> pkceClient,
      std::shared_ptr<const data::VornikDispatchers> dispatchers);
  asio::awaitable<OAuthResult> attemptAppleIdTokenAuthentication(
      std::shared_ptr<const data::VornikDispatchers> dispatchers,
      std::shared_ptr<const OAuthStartParameters> parameters);
  asio::awaitable<OAuthResult> launchWebAuthSession(
      std::string url, std::shared_ptr<platform::authservices::WebAuthenticationPresentationContextProviding> presenter);
  asio::awaitable<OAuthResult> performAppleRequest(std::shared_ptr<platform::authservices::AppleIDRequest> request,
                                                   std::string rawNonce,
                                                   std::shared_ptr<const OAuthStartParameters> parameters);

  const std::string packageName_;
  const std::shared_ptr<encryption::VornikEncryptionClient> encryptionClient_;
  mutable std::mutex mutex_;
  std::shared_ptr<AppleIdTokenDelegate> appleDelegate_;
  std::shared_ptr<platform::authservices::AuthorizationController> appleController_;
  const bool isSupported_ = true;
};

}  // namespace vornik::sdk::oauth
