/*
 * Turns the outcome of a web authentication session into an OAuthResult, checking in this order:
 * an error, a missing callback URL, text that does not parse as a URL, a missing query, and then
 * the first query item named "token".
 */
#include "vornik/shared/ios/oauth/OAuthCallback.h"

#include "vornik/platform/foundation/URLComponents.h"
#include "vornik/shared/common/data/SSOError.h"

namespace vornik::sdk::oauth {
namespace {

Error noToken() { return Error(*data::SSOError::NoTokenFound().message()); }

}  // namespace

OAuthResult oauthResultOfSession(const std::optional<std::string>& callbackURL,
                                 const std::optional<platform::Error>& error) {
  if (error) return Error(error->localizedDescription());
  if (!callbackURL) return Error(*data::SSOError::NoURIFound().message());
  const auto url = platform::URLComponents::parse(*callbackURL);
  if (!url) return noToken();
  const auto items = url->queryItems();
  if (!items) return noToken();
  for (const auto& item : *items) {
    if (item.name != "token") continue;
    // Only the first "token" item counts: if it has no value, the answer is no-token even when a
    // later "token" item has one.
    if (!item.value) return noToken();
    return ClassicToken(*item.value);
  }
  return noToken();
}

}  // namespace vornik::sdk::oauth
