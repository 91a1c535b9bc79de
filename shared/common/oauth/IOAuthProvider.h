// The device side of browser sign-ins and of Sign in with Apple.
#pragma once

#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/oauth/OAuthProviderType.h"
#include "vornik/shared/common/oauth/OAuthResult.h"

namespace vornik::sdk::data {
class PublicTokenInfo;
class VornikDispatchers;
}  // namespace vornik::sdk::data

namespace vornik::sdk::pkce {
class PKCEClient;
}

namespace vornik::sdk::oauth {

class OAuthStartParameters;

/// Implemented by the platform's OAuthProvider. Held by `std::shared_ptr`.
class VORNIK_SDK_EXPORT IOAuthProvider {
 public:
  virtual ~IOAuthProvider();

  virtual bool isSupported() const = 0;

  /// Signs in with `type`: Sign in with Apple for APPLE, else the browser flow on `baseUrl` (the
  /// provider's start endpoint) with a new PKCE pair. Answers every failure as an Error result.
  virtual asio::awaitable<OAuthResult> getOAuthToken(std::shared_ptr<const OAuthStartParameters> parameters,
                                                     std::shared_ptr<const pkce::PKCEClient> pkceClient,
                                                     std::shared_ptr<const data::VornikDispatchers> dispatchers,
                                                     OAuthProviderType type, std::string baseUrl,
                                                     std::shared_ptr<const data::PublicTokenInfo> publicTokenInfo) = 0;

  /// Opens the ready start URL `url` in the browser session.
  virtual asio::awaitable<OAuthResult> startBrowserFlow(std::string url,
                                                        std::shared_ptr<const OAuthStartParameters> parameters,
                                                        std::shared_ptr<const data::VornikDispatchers> dispatchers) = 0;
};

}  // namespace vornik::sdk::oauth
