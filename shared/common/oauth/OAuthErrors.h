// Errors of the OAuth namespace, offered to the host; the OAuth provider raises none of them and
// reports its failures as OAuthResult's Error case instead.
#pragma once

#include <exception>
#include <string>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/VornikError.h"

namespace vornik::sdk::oauth {

/// No message, no details; `cause()` is the given cause (may be null).
class VORNIK_SDK_EXPORT OAuthException final : public data::VornikError {
 public:
  explicit OAuthException(std::exception_ptr cause = nullptr);
  ~OAuthException() override;
  std::string qualifiedName() const override;
};

/// The three below: no message, no cause, no details.
class VORNIK_SDK_EXPORT OAuthUnsupportedError final : public data::VornikError {
 public:
  OAuthUnsupportedError();
  ~OAuthUnsupportedError() override;
  std::string qualifiedName() const override;
};

class VORNIK_SDK_EXPORT InvalidAuthorizationCredential final : public data::VornikError {
 public:
  InvalidAuthorizationCredential();
  ~InvalidAuthorizationCredential() override;
  std::string qualifiedName() const override;
};

class VORNIK_SDK_EXPORT MissingAuthorizationCredentialIDToken final : public data::VornikError {
 public:
  MissingAuthorizationCredentialIDToken();
  ~MissingAuthorizationCredentialIDToken() override;
  std::string qualifiedName() const override;
};

}  // namespace vornik::sdk::oauth
