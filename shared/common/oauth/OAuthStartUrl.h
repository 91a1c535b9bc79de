// The start URL of a standard OAuth sign-in.
#pragma once

#include <string>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"

namespace vornik::sdk::data {
class PublicTokenInfo;
}
namespace vornik::sdk::pkce {
class PKCEClient;
}

namespace vornik::sdk::oauth {

class OAuthStartParameters;

/// `baseUrl` with, appended to any query it has, "public_token", "code_challenge" (of a new PKCE
/// pair that `pkceClient` makes and keeps), "login_redirect_url" and "signup_redirect_url"
/// (`packageName` + "://oauth?url=" + the host's URL), "custom_scopes" (joined by blanks),
/// "oauth_attach_token" and "provider_<key>" for each provider parameter, in this order, each only
/// when its value is present and not empty; names and values form-encoded (blank as '+' in
/// values). Runs in the caller's context; the referenced arguments must stay alive until it
/// completes. Raises what `pkceClient.create()` raises, and
/// platform::InvalidArgumentException "Invalid base URL: <baseUrl>" when `baseUrl` is not a URL.
VORNIK_SDK_EXPORT asio::awaitable<std::string> generateOAuthStartUrl(std::string packageName, std::string baseUrl,
                                                                     const data::PublicTokenInfo& publicTokenInfo,
                                                                     const OAuthStartParameters& parameters,
                                                                     const pkce::PKCEClient& pkceClient);

}  // namespace vornik::sdk::oauth
