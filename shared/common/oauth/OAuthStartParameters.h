// What the host says about a browser sign-in or a Sign in with Apple.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/InsertionOrderedMap.h"

namespace vornik::platform::authservices {
class AuthorizationControllerPresentationContextProviding;
class WebAuthenticationPresentationContextProviding;
}  // namespace vornik::platform::authservices

namespace vornik::sdk::oauth {

using AppleContextProvider = std::shared_ptr<platform::authservices::AuthorizationControllerPresentationContextProviding>;
using WebContextProvider = std::shared_ptr<platform::authservices::WebAuthenticationPresentationContextProviding>;

/// Parameters of an OAuth sign-in. Plain record (identity equality), immutable; every field is
/// optional and absent unless given. The start URL reads fields 1 to 5; the Sign in with Apple
/// flow reads `applePresentationContextProvider`, the browser session
/// `oauthPresentationContextProvider`; nothing reads `sessionDurationMinutes`.
class VORNIK_SDK_EXPORT OAuthStartParameters final {
 public:
  explicit OAuthStartParameters(std::optional<std::string> loginRedirectUrl = std::nullopt,
                                std::optional<std::string> signupRedirectUrl = std::nullopt,
                                std::optional<std::vector<std::string>> customScopes = std::nullopt,
                                std::optional<data::InsertionOrderedMap<std::string, std::string>> providerParams =
                                    std::nullopt,
                                std::optional<std::string> oauthAttachToken = std::nullopt,
                                std::optional<std::int32_t> sessionDurationMinutes = std::nullopt,
                                AppleContextProvider applePresentationContextProvider = nullptr,
                                WebContextProvider oauthPresentationContextProvider = nullptr);
  ~OAuthStartParameters();

  const std::optional<std::string>& loginRedirectUrl() const { return loginRedirectUrl_; }
  const std::optional<std::string>& signupRedirectUrl() const { return signupRedirectUrl_; }
  const std::optional<std::vector<std::string>>& customScopes() const { return customScopes_; }
  /// Iterated in insertion order.
  const std::optional<data::InsertionOrderedMap<std::string, std::string>>& providerParams() const {
    return providerParams_;
  }
  const std::optional<std::string>& oauthAttachToken() const { return oauthAttachToken_; }
  const std::optional<std::int32_t>& sessionDurationMinutes() const { return sessionDurationMinutes_; }
  /// Null when absent.
  const AppleContextProvider& applePresentationContextProvider() const { return applePresentationContextProvider_; }
  const WebContextProvider& oauthPresentationContextProvider() const { return oauthPresentationContextProvider_; }

 private:
  std::optional<std::string> loginRedirectUrl_;
  std::optional<std::string> signupRedirectUrl_;
  std::optional<std::vector<std::string>> customScopes_;
  std::optional<data::InsertionOrderedMap<std::string, std::string>> providerParams_;
  std::optional<std::string> oauthAttachToken_;
  std::optional<std::int32_t> sessionDurationMinutes_;
  AppleContextProvider applePresentationContextProvider_;
  WebContextProvider oauthPresentationContextProvider_;
};

}  // namespace vornik::sdk::oauth
