/*
 * Builds the URL that starts an OAuth sign-in. It first awaits a new PKCE pair from the client,
 * then lists the query pairs in a fixed order with optional values. It then parses the base URL
 * and appends only the pairs whose value is present and not empty. Two local helpers shape values:
 * one puts a redirect URL behind the package's scheme, the other joins the scopes with blanks.
 * Provider parameters follow the fixed pairs in the map's order, each name prefixed "provider_".
 * Encoding is left to URLComponents::appendQueryItem.
 */
#include "vornik/shared/common/oauth/OAuthStartUrl.h"

#include <optional>
#include <utility>
#include <vector>

#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/foundation/URLComponents.h"
#include "vornik/shared/common/data/PublicTokenInfo.h"
#include "vornik/shared/common/oauth/OAuthStartParameters.h"
#include "vornik/shared/common/pkce/PKCEClient.h"

namespace vornik::sdk::oauth {
namespace {

std::optional<std::string> wrapped(const std::string& packageName, const std::optional<std::string>& redirectUrl) {
  if (!redirectUrl || redirectUrl->empty()) return std::nullopt;
  return packageName + "://oauth?url=" + *redirectUrl;
}

// An absent list stays absent; an empty list gives empty text, which the caller then drops.
// {"openid", "email"} gives "openid email", the same text as a single scope "openid email".
std::optional<std::string> joined(const std::optional<std::vector<std::string>>& scopes) {
  if (!scopes) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < scopes->size(); ++i) {
    if (i > 0) text += ' ';
    text += (*scopes)[i];
  }
  return text;
}

}  // namespace

asio::awaitable<std::string> generateOAuthStartUrl(std::string packageName, std::string baseUrl,
                                                   const data::PublicTokenInfo& publicTokenInfo,
                                                   const OAuthStartParameters& parameters,
                                                   const pkce::PKCEClient& pkceClient) {
  // A new pair is made on every call, and the client keeps it, so a later retrieve() answers this
  // challenge.
  const data::PKCECodePair pair = co_await pkceClient.create();
  // The order of this vector is the order in the URL. Values stay optional so that the one filter
  // below drops absent and empty values alike.
  std::vector<std::pair<std::string, std::optional<std::string>>> query = {
      {"public_token", publicTokenInfo.publicToken()},
      {"code_challenge", pair.challenge()},
      {"login_redirect_url", wrapped(packageName, parameters.loginRedirectUrl())},
      {"signup_redirect_url", wrapped(packageName, parameters.signupRedirectUrl())},
      {"custom_scopes", joined(parameters.customScopes())},
      {"oauth_attach_token", parameters.oauthAttachToken()},
  };
  // Provider entries come after the fixed pairs, prefixed so their names cannot clash with them;
  // an empty value is dropped by the same filter.
  if (const auto& providerParams = parameters.providerParams()) {
    for (const auto& [key, value] : *providerParams) query.emplace_back("provider_" + key, value);
  }
  // Parsing comes after the PKCE pair is made, so a bad base URL fails only once a new pair
  // exists.
  auto url = platform::URLComponents::parse(baseUrl);
  if (!url) throw platform::InvalidArgumentException("Invalid base URL: " + baseUrl);
  // The new pairs go after the base URL's own query and before its fragment, as the
  // "?existing=1#frag" test shows.
  for (const auto& [name, value] : query) {
    if (value && !value->empty()) url->appendQueryItem(name, *value);
  }
  co_return url->string();
}

}  // namespace vornik::sdk::oauth
