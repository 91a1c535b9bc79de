/*
 * Defines constructors, destructors and fixed qualified names for the four passkey errors, each
 * built on VornikError with a cause only, a message only, or the defaults.
 */
#include "vornik/shared/common/passkeys/PasskeysException.h"

#include <utility>

namespace vornik::sdk::passkeys {

// No message, only the wrapped cause, passed on as given.
PasskeysException::PasskeysException(std::exception_ptr cause) : VornikError(std::nullopt, std::move(cause)) {}
PasskeysException::~PasskeysException() = default;
// A fixed text for each type, whatever the message or cause.
std::string PasskeysException::qualifiedName() const { return "com.vornik.sdk.passkeys.PasskeysException"; }

// Defaulted, so message and cause are whatever VornikError's default constructor sets.
PasskeysUnsupportedError::PasskeysUnsupportedError() = default;
PasskeysUnsupportedError::~PasskeysUnsupportedError() = default;
std::string PasskeysUnsupportedError::qualifiedName() const {
  return "com.vornik.sdk.passkeys.PasskeysUnsupportedError";
}

// A message only; the cause pointer is null. The same holds for the authorization failure below.
InvalidPasskeyCredentialError::InvalidPasskeyCredentialError(std::string message)
    : VornikError(std::move(message), nullptr) {}
InvalidPasskeyCredentialError::~InvalidPasskeyCredentialError() = default;
std::string InvalidPasskeyCredentialError::qualifiedName() const {
  return "com.vornik.sdk.passkeys.InvalidPasskeyCredentialError";
}

PasskeyAuthorizationFailedError::PasskeyAuthorizationFailedError(std::string message)
    : VornikError(std::move(message), nullptr) {}
PasskeyAuthorizationFailedError::~PasskeyAuthorizationFailedError() = default;
std::string PasskeyAuthorizationFailedError::qualifiedName() const {
  return "com.vornik.sdk.passkeys.PasskeyAuthorizationFailedError";
}

}  // namespace vornik::sdk::passkeys
