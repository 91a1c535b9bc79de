// What a browser sign-in answers, from the outcome of its web authentication session.
#pragma once

#include <optional>
#include <string>

#include "vornik/platform/foundation/Error.h"
#include "vornik/shared/Export.h"
#include "vornik/shared/common/oauth/OAuthResult.h"

namespace vornik::sdk::oauth {

/// An error present: Error with its localized description. Else a callback URL present: the first
/// query item named exactly "token" decides: ClassicToken with its percent-decoded value, or
/// Error "No token could be found in the bundle" when that item has no value (or a value that is
/// not UTF-8 text), when no item is named "token", when the URL has no query, or when the text is
/// not a URL. Neither present: Error "No OAuth URI could be found in the bundle". The callback URL
/// comes from outside: any text gives an answer, never an exception. Thread-safe.
VORNIK_SDK_EXPORT OAuthResult oauthResultOfSession(const std::optional<std::string>& callbackURL,
                                                   const std::optional<platform::Error>& error);

}  // namespace vornik::sdk::oauth
