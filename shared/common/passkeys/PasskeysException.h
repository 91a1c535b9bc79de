// Failures of the passkey operations.
#pragma once

#include <exception>
#include <string>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/VornikError.h"

namespace vornik::sdk::passkeys {

/// The one failure that the passkey operations raise; its cause tells what failed. No message.
/// Immutable; safe to read from any thread (as are the three types below).
class VORNIK_SDK_EXPORT PasskeysException final : public data::VornikError {
 public:
  explicit PasskeysException(std::exception_ptr cause);
  ~PasskeysException() override;
  std::string qualifiedName() const override;
};

/// Offered to the host for a platform without passkeys; the core never raises it. No message, no cause.
class VORNIK_SDK_EXPORT PasskeysUnsupportedError final : public data::VornikError {
 public:
  PasskeysUnsupportedError();
  ~PasskeysUnsupportedError() override;
  std::string qualifiedName() const override;
};

/// The credential's client data is not UTF-8 text.
class VORNIK_SDK_EXPORT InvalidPasskeyCredentialError final : public data::VornikError {
 public:
  static constexpr const char kDefaultMessage[] = "The public key credential type was not of the expected type.";
  explicit InvalidPasskeyCredentialError(std::string message = kDefaultMessage);
  ~InvalidPasskeyCredentialError() override;
  std::string qualifiedName() const override;
};

/// The platform reported a failure; the message is the platform error's localized description.
class VORNIK_SDK_EXPORT PasskeyAuthorizationFailedError final : public data::VornikError {
 public:
  explicit PasskeyAuthorizationFailedError(std::string message);
  ~PasskeyAuthorizationFailedError() override;
  std::string qualifiedName() const override;
};

}  // namespace vornik::sdk::passkeys
