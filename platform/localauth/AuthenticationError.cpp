/*
 * Builds the framework's Error values from three parts: the domain kAuthenticationErrorDomain, the
 * enum's numeric value as the code, and a fixed English description stored under
 * kLocalizedDescriptionKey.
 */
#include "vornik/platform/localauth/AuthenticationError.h"

#include <string>

namespace vornik::platform::localauth {
namespace {

const char* describe(AuthenticationErrorCode code) {
  switch (code) {
    case AuthenticationErrorCode::AuthenticationFailed: return "Authentication was not successful.";
    case AuthenticationErrorCode::UserCancel: return "Authentication was canceled by the user.";
    case AuthenticationErrorCode::UserFallback: return "The user chose the fallback.";
    case AuthenticationErrorCode::SystemCancel: return "Authentication was canceled by the system.";
    case AuthenticationErrorCode::PasscodeNotSet: return "Passcode is not set on the device.";
    case AuthenticationErrorCode::BiometryNotAvailable: return "Biometry is not available on this device.";
    case AuthenticationErrorCode::BiometryNotEnrolled: return "No biometry is enrolled.";
    case AuthenticationErrorCode::BiometryLockout: return "Biometry is locked out.";
    case AuthenticationErrorCode::AppCancel: return "Authentication was canceled by the application.";
    case AuthenticationErrorCode::InvalidContext: return "The context is invalid.";
  }
  // Reached only for a value that is none of the enumerators, such as an integer cast to
  // AuthenticationErrorCode.
  return "Unknown authentication error.";
}

}  // namespace

Error authenticationError(AuthenticationErrorCode code) {
  // The negative code is widened unchanged: UserCancel gives code -2, which is what tests read
  // back through error->code().
  return Error(kAuthenticationErrorDomain, static_cast<std::int64_t>(code),
               {{kLocalizedDescriptionKey, std::string(describe(code))}});
}

}  // namespace vornik::platform::localauth
