// What the host says about B2B, B2B discovery and SSO sign-ins, whose start URL it builds itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/oauth/OAuthStartParameters.h"

namespace vornik::sdk::oauth {

/// Plain records (identity equality), immutable; fields absent unless given. The core reads only
/// `oauthPresentationContextProvider`, through toOAuthStartParameters(), which answers new
/// OAuthStartParameters holding that provider and nothing else. Never fail.
class VORNIK_SDK_EXPORT B2BOAuthStartParameters final {
 public:
  // Every parameter has a default, so a call with no arguments gives every optional empty and a
  // null provider. `explicit` stops a lone redirect URL string from converting implicitly.
  explicit B2BOAuthStartParameters(std::optional<std::string> loginRedirectUrl = std::nullopt,
                                   std::optional<std::string> signupRedirectUrl = std::nullopt,
                                   std::optional<std::string> organizationId = std::nullopt,
                                   std::optional<std::string> organizationSlug = std::nullopt,
                                   std::optional<std::vector<std::string>> customScopes = std::nullopt,
                                   std::optional<data::InsertionOrderedMap<std::string, std::string>> providerParams =
                                       std::nullopt,
                                   std::optional<std::int32_t> sessionDurationMinutes = std::nullopt,
                                   WebContextProvider oauthPresentationContextProvider = nullptr);

  // Accessors return references into this record, valid only while it lives.
  const std::optional<std::string>& loginRedirectUrl() const { return loginRedirectUrl_; }
  const std::optional<std::string>& signupRedirectUrl() const { return signupRedirectUrl_; }
  const std::optional<std::string>& organizationId() const { return organizationId_; }
  const std::optional<std::string>& organizationSlug() const { return organizationSlug_; }
  const std::optional<std::vector<std::string>>& customScopes() const { return customScopes_; }
  const std::optional<data::InsertionOrderedMap<std::string, std::string>>& providerParams() const {
    return providerParams_;
  }
  const std::optional<std::int32_t>& sessionDurationMinutes() const { return sessionDurationMinutes_; }
  // Null when the host gave no provider. toOAuthStartParameters then yields a record whose web
  // provider is also null.
  const WebContextProvider& oauthPresentationContextProvider() const { return oauthPresentationContextProvider_; }

  // Allocates a new record on each call. Afterwards this record and the result both own the same
  // provider.
  std::shared_ptr<const OAuthStartParameters> toOAuthStartParameters() const;

 private:
  std::optional<std::string> loginRedirectUrl_;
  std::optional<std::string> signupRedirectUrl_;
  std::optional<std::string> organizationId_;
  std::optional<std::string> organizationSlug_;
  std::optional<std::vector<std::string>> customScopes_;
  // Keeps keys in the order they were inserted.
  std::optional<data::InsertionOrderedMap<std::string, std::string>> providerParams_;
  // Not range-checked here. Being optional, "absent" stays distinct from 0.
  std::optional<std::int32_t> sessionDurationMinutes_;
  WebContextProvider oauthPresentationContextProvider_;
};

// The discovery record: one discoveryRedirectUrl instead of the login/signup pair, and no
// organization or session duration. Its conversion keeps only the provider, like the others.
class VORNIK_SDK_EXPORT B2BOAuthDiscoveryStartParameters final {
 public:
  // All parameters default; `explicit` blocks implicit conversion from a single URL string.
  explicit B2BOAuthDiscoveryStartParameters(
      std::optional<std::string> discoveryRedirectUrl = std::nullopt,
      std::optional<std::vector<std::string>> customScopes = std::nullopt,
      std::optional<data::InsertionOrderedMap<std::string, std::string>> providerParams = std::nullopt,
      WebContextProvider oauthPresentationContextProvider = nullptr);

  const std::optional<std::string>& discoveryRedirectUrl() const { return discoveryRedirectUrl_; }
  const std::optional<std::vector<std::string>>& customScopes() const { return customScopes_; }
  const std::optional<data::InsertionOrderedMap<std::string, std::string>>& providerParams() const {
    return providerParams_;
  }
  const WebContextProvider& oauthPresentationContextProvider() const { return oauthPresentationContextProvider_; }

  std::shared_ptr<const OAuthStartParameters> toOAuthStartParameters() const;

 private:
  std::optional<std::string> discoveryRedirectUrl_;
  std::optional<std::vector<std::string>> customScopes_;
  std::optional<data::InsertionOrderedMap<std::string, std::string>> providerParams_;
  WebContextProvider oauthPresentationContextProvider_;
};

// The SSO record. connectionId is its only required field.
class VORNIK_SDK_EXPORT B2BSSOStartParameters final {
 public:
  // connectionId has no default, so there is no default constructor. The trailing defaults still
  // let a single string construct the record, which `explicit` keeps from happening implicitly.
  explicit B2BSSOStartParameters(std::string connectionId, std::optional<std::string> loginRedirectUrl = std::nullopt,
                                 std::optional<std::string> signupRedirectUrl = std::nullopt,
                                 std::optional<std::int32_t> sessionDurationMinutes = std::nullopt,
                                 WebContextProvider oauthPresentationContextProvider = nullptr);

  const std::string& connectionId() const { return connectionId_; }
  const std::optional<std::string>& loginRedirectUrl() const { return loginRedirectUrl_; }
  const std::optional<std::string>& signupRedirectUrl() const { return signupRedirectUrl_; }
  const std::optional<std::int32_t>& sessionDurationMinutes() const { return sessionDurationMinutes_; }
  const WebContextProvider& oauthPresentationContextProvider() const { return oauthPresentationContextProvider_; }

  std::shared_ptr<const OAuthStartParameters> toOAuthStartParameters() const;

 private:
  // A plain string, not an optional: an empty id is stored as given and not treated as absent.
  std::string connectionId_;
  std::optional<std::string> loginRedirectUrl_;
  std::optional<std::string> signupRedirectUrl_;
  std::optional<std::int32_t> sessionDurationMinutes_;
  WebContextProvider oauthPresentationContextProvider_;
};

}  // namespace vornik::sdk::oauth
