// Errors of the authorization services: their domain and codes.
#pragma once

#include <cstdint>
#include <string>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/Error.h"

namespace vornik::platform::authservices {

/// Domain of every error that the authorization controller reports.
inline constexpr const char kAuthorizationErrorDomain[] = "vornik.platform.authservices.AuthorizationError";

/// Codes of the controller's errors.
enum class AuthorizationErrorCode : std::int32_t {
  Unknown = 1000,          ///< the authorization failed for an unknown reason
  Canceled = 1001,         ///< the user cancelled, the caller cancelled, or no credential could be offered
  InvalidResponse = 1002,  ///< the request could not be answered
  NotHandled = 1003,       ///< no part of the platform handles the request
  Failed = 1004,           ///< the authorization failed (no passcode, unusable store, ...)
  NotInteractive = 1005,   ///< the request needed an interface that cannot be shown
};

/// The controller's error for `code` with `description` as its localized description.
VORNIK_PLATFORM_EXPORT Error authorizationError(AuthorizationErrorCode code, const std::string& description);

}  // namespace vornik::platform::authservices
