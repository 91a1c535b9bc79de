/*
 * Defines the three B2B parameter records: B2B OAuth, B2B discovery and SSO. Each constructor
 * moves its arguments into members. Every toOAuthStartParameters goes through the one helper
 * onlyWebContext, which builds a shared OAuthStartParameters holding only the record's web
 * presentation context provider. Redirect URLs, organization, scopes, provider params, connection
 * id and session duration are not carried over.
 */
#include "vornik/shared/common/oauth/B2BOAuthStartParameters.h"

#include <utility>

#include "vornik/platform/authservices/WebAuthenticationSession.h"

namespace vornik::sdk::oauth {
namespace {

// The arguments are positional. The six nullopts fill loginRedirectUrl, signupRedirectUrl,
// customScopes, providerParams, oauthAttachToken and sessionDurationMinutes, nullptr fills the
// Apple provider, and `provider` comes last. A null provider gives a record with every field
// absent. Each call allocates a new object, so two calls never return equal pointers.
std::shared_ptr<const OAuthStartParameters> onlyWebContext(const WebContextProvider& provider) {
  return std::make_shared<const OAuthStartParameters>(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                      std::nullopt, std::nullopt, nullptr, provider);
}

}  // namespace

// Parameters are taken by value and moved, so temporaries passed in are not copied.
// sessionDurationMinutes is a plain optional int and is copied.
B2BOAuthStartParameters::B2BOAuthStartParameters(
    std::optional<std::string> loginRedirectUrl, std::optional<std::string> signupRedirectUrl,
    std::optional<std::string> organizationId, std::optional<std::string> organizationSlug,
    std::optional<std::vector<std::string>> customScopes,
    std::optional<data::InsertionOrderedMap<std::string, std::string>> providerParams,
    std::optional<std::int32_t> sessionDurationMinutes, WebContextProvider oauthPresentationContextProvider)
    : loginRedirectUrl_(std::move(loginRedirectUrl)),
      signupRedirectUrl_(std::move(signupRedirectUrl)),
      organizationId_(std::move(organizationId)),
      organizationSlug_(std::move(organizationSlug)),
      customScopes_(std::move(customScopes)),
      providerParams_(std::move(providerParams)),
      sessionDurationMinutes_(sessionDurationMinutes),
      oauthPresentationContextProvider_(std::move(oauthPresentationContextProvider)) {}

// Anything that reads the result's redirect URLs, scopes or provider params sees them absent,
// whatever this record holds.
std::shared_ptr<const OAuthStartParameters> B2BOAuthStartParameters::toOAuthStartParameters() const {
  return onlyWebContext(oauthPresentationContextProvider_);
}

B2BOAuthDiscoveryStartParameters::B2BOAuthDiscoveryStartParameters(
    std::optional<std::string> discoveryRedirectUrl, std::optional<std::vector<std::string>> customScopes,
    std::optional<data::InsertionOrderedMap<std::string, std::string>> providerParams,
    WebContextProvider oauthPresentationContextProvider)
    : discoveryRedirectUrl_(std::move(discoveryRedirectUrl)),
      customScopes_(std::move(customScopes)),
      providerParams_(std::move(providerParams)),
      oauthPresentationContextProvider_(std::move(oauthPresentationContextProvider)) {}

// Same conversion as above: discoveryRedirectUrl, scopes and provider params are dropped.
std::shared_ptr<const OAuthStartParameters> B2BOAuthDiscoveryStartParameters::toOAuthStartParameters() const {
  return onlyWebContext(oauthPresentationContextProvider_);
}

B2BSSOStartParameters::B2BSSOStartParameters(std::string connectionId, std::optional<std::string> loginRedirectUrl,
                                             std::optional<std::string> signupRedirectUrl,
                                             std::optional<std::int32_t> sessionDurationMinutes,
                                             WebContextProvider oauthPresentationContextProvider)
    : connectionId_(std::move(connectionId)),
      loginRedirectUrl_(std::move(loginRedirectUrl)),
      signupRedirectUrl_(std::move(signupRedirectUrl)),
      sessionDurationMinutes_(sessionDurationMinutes),
      oauthPresentationContextProvider_(std::move(oauthPresentationContextProvider)) {}

// connectionId and the other SSO fields are dropped; only the provider is shared with the result.
std::shared_ptr<const OAuthStartParameters> B2BSSOStartParameters::toOAuthStartParameters() const {
  return onlyWebContext(oauthPresentationContextProvider_);
}

}  // namespace vornik::sdk::oauth
