/*
 * Defines constructors, destructors and qualifiedName for the four OAuth error types. Each
 * qualifiedName returns a fixed dotted name made of the namespace path and the class name.
 */
#include "vornik/shared/common/oauth/OAuthErrors.h"

#include <utility>

namespace vornik::sdk::oauth {

// Passes nullopt as the message and moves the given cause into the base, which is why only cause()
// carries anything.
OAuthException::OAuthException(std::exception_ptr cause) : VornikError(std::nullopt, std::move(cause)) {}
OAuthException::~OAuthException() = default;
std::string OAuthException::qualifiedName() const { return "com.vornik.sdk.oauth.OAuthException"; }

// The remaining three default-construct their VornikError base, so they carry no message and no
// cause.
OAuthUnsupportedError::OAuthUnsupportedError() = default;
OAuthUnsupportedError::~OAuthUnsupportedError() = default;
std::string OAuthUnsupportedError::qualifiedName() const { return "com.vornik.sdk.oauth.OAuthUnsupportedError"; }

InvalidAuthorizationCredential::InvalidAuthorizationCredential() = default;
InvalidAuthorizationCredential::~InvalidAuthorizationCredential() = default;
std::string InvalidAuthorizationCredential::qualifiedName() const {
  return "com.vornik.sdk.oauth.InvalidAuthorizationCredential";
}

MissingAuthorizationCredentialIDToken::MissingAuthorizationCredentialIDToken() = default;
MissingAuthorizationCredentialIDToken::~MissingAuthorizationCredentialIDToken() = default;
std::string MissingAuthorizationCredentialIDToken::qualifiedName() const {
  return "com.vornik.sdk.oauth.MissingAuthorizationCredentialIDToken";
}

}  // namespace vornik::sdk::oauth
