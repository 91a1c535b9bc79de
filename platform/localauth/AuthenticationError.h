// Errors of the local-authentication framework: its domain and codes.
#pragma once

#include <cstdint>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/Error.h"

namespace vornik::platform::localauth {

/// Domain of every error that the local-authentication framework reports.
inline constexpr const char kAuthenticationErrorDomain[] = "vornik.platform.localauth.AuthenticationError";

/// Codes of the framework's errors (negative, as the platform's are).
enum class AuthenticationErrorCode : std::int32_t {
  AuthenticationFailed = -1,  ///< the user failed to prove who they are
  UserCancel = -2,            ///< the user tapped cancel
  UserFallback = -3,          ///< the user chose the fallback button
  SystemCancel = -4,          ///< the system ended the prompt (another application came forward)
  PasscodeNotSet = -5,        ///< the device has no passcode
  BiometryNotAvailable = -6,  ///< no biometric hardware, or it is disabled
  BiometryNotEnrolled = -7,   ///< no biometry is enrolled
  BiometryLockout = -8,       ///< too many failed attempts
  AppCancel = -9,             ///< the application ended the prompt
  InvalidContext = -10,       ///< the context was invalidated
};

/// The framework's error for `code`, with its localized description.
VORNIK_PLATFORM_EXPORT Error authenticationError(AuthenticationErrorCode code);

}  // namespace vornik::platform::localauth
