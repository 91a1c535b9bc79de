// Sign in with Apple: requests for an Apple ID credential and the credential they yield.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/authservices/Authorization.h"
#include "vornik/platform/foundation/Data.h"

namespace vornik::platform::authservices {

/// A piece of user information that a request asks for.
using AuthorizationScope = std::string;
inline constexpr const char kAuthorizationScopeFullName[] = "full_name";
inline constexpr const char kAuthorizationScopeEmail[] = "email";

/// A request for an Apple ID credential. Set its scopes and nonce before handing it to a
/// controller; after that it must not change (the controller reads it on a thread of its own).
class VORNIK_PLATFORM_EXPORT AppleIDRequest final : public AuthorizationRequest {
 public:
  const std::vector<AuthorizationScope>& requestedScopes() const { return requestedScopes_; }
  void setRequestedScopes(std::vector<AuthorizationScope> scopes) { requestedScopes_ = std::move(scopes); }
  /// The nonce that the identity token will carry, as given (any text); nothing by default.
  const std::optional<std::string>& nonce() const { return nonce_; }
  void setNonce(std::optional<std::string> nonce) { nonce_ = std::move(nonce); }

 private:
  friend class AppleIDProvider;
  AppleIDRequest() = default;
  std::vector<AuthorizationScope> requestedScopes_;
  std::optional<std::string> nonce_;
};

/// Makes Apple ID requests. Stateless; any thread.
class VORNIK_PLATFORM_EXPORT AppleIDProvider final {
 public:
  /// A new request without scopes and without nonce. Never fails.
  std::shared_ptr<AppleIDRequest> createRequest() const;
};

/// The parts of a person's name; each may be absent.
struct VORNIK_PLATFORM_EXPORT PersonNameComponents {
  std::optional<std::string> givenName;
  std::optional<std::string> middleName;
  std::optional<std::string> familyName;
};

/// The credential of a successful Apple ID request. Immutable; any thread may read it.
class VORNIK_PLATFORM_EXPORT AppleIDCredential final : public AuthorizationCredential {
 public:
  AppleIDCredential(std::string user, std::optional<Data> identityToken, std::optional<Data> authorizationCode,
                    std::optional<PersonNameComponents> fullName, std::optional<std::string> email);
  /// The stable identifier of the user for this application.
  const std::string& user() const { return user_; }
  /// The identity token (a JSON web token as UTF-8 bytes); absent when none was issued.
  const std::optional<Data>& identityToken() const { return identityToken_; }
  const std::optional<Data>& authorizationCode() const { return authorizationCode_; }
  /// Present only when the full name was asked for and shared.
  const std::optional<PersonNameComponents>& fullName() const { return fullName_; }
  const std::optional<std::string>& email() const { return email_; }

 private:
  std::string user_;
  std::optional<Data> identityToken_;
  std::optional<Data> authorizationCode_;
  std::optional<PersonNameComponents> fullName_;
  std::optional<std::string> email_;
};

}  // namespace vornik::platform::authservices
