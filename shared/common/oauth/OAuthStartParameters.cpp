/*
 * Implements the OAuthStartParameters constructor and destructor. The constructor moves each
 * argument into its member.
 */
#include "vornik/shared/common/oauth/OAuthStartParameters.h"

#include <utility>

#include "vornik/platform/authservices/AuthorizationController.h"
#include "vornik/platform/authservices/WebAuthenticationSession.h"

namespace vornik::sdk::oauth {

// Arguments are moved in declaration order. sessionDurationMinutes is copied because it is a plain
// optional int.
OAuthStartParameters::OAuthStartParameters(std::optional<std::string> loginRedirectUrl,
                                           std::optional<std::string> signupRedirectUrl,
                                           std::optional<std::vector<std::string>> customScopes,
                                           std::optional<data::InsertionOrderedMap<std::string, std::string>> providerParams,
                                           std::optional<std::string> oauthAttachToken,
                                           std::optional<std::int32_t> sessionDurationMinutes,
                                           AppleContextProvider applePresentationContextProvider,
                                           WebContextProvider oauthPresentationContextProvider)
    : loginRedirectUrl_(std::move(loginRedirectUrl)),
      signupRedirectUrl_(std::move(signupRedirectUrl)),
      customScopes_(std::move(customScopes)),
      providerParams_(std::move(providerParams)),
      oauthAttachToken_(std::move(oauthAttachToken)),
      sessionDurationMinutes_(sessionDurationMinutes),
      applePresentationContextProvider_(std::move(applePresentationContextProvider)),
      oauthPresentationContextProvider_(std::move(oauthPresentationContextProvider)) {}

// Members are released in reverse declaration order, which drops this record's share of both
// providers.
OAuthStartParameters::~OAuthStartParameters() = default;

}  // namespace vornik::sdk::oauth
