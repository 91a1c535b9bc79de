// How failures cross the exported interface: as a platform error that carries the error object.
#pragma once

#include <exception>

#include "vornik/shared/Export.h"
#include "vornik/platform/foundation/Error.h"
#include "vornik/shared/common/data/VornikError.h"

namespace vornik::sdk {

/// Domain and code of every bridged failure, and its user-information keys.
inline constexpr const char kBridgedExceptionDomain[] = "BridgedException";
inline constexpr const char kBridgedExceptionKey[] = "BridgedException";
inline constexpr const char kBridgedExceptionOriginKey[] = "BridgedExceptionOrigin";

/// The platform error that hands `failure` to the host: domain "BridgedException", code 0, the
/// failure itself under "BridgedException", the empty text under "BridgedExceptionOrigin", and the
/// failure's message under the localized-description key (left out when it has none). A failure
/// that is not a Throwable is carried the same way, with its what() as message.
VORNIK_SDK_EXPORT platform::Error bridgeError(std::exception_ptr failure);

/// The SDK error object that `error` carries, or null when the entry is missing or holds anything
/// but a member of the VornikError family. The pointer lives as long as `error`.
VORNIK_SDK_EXPORT const data::VornikError* asVornikError(const platform::Error& error);

/// The same for any failure: a platform error is read as above; any other failure is first turned
/// into a platform error the standard way (without user information), which carries nothing.
/// The pointer lives as long as `failure`.
VORNIK_SDK_EXPORT const data::VornikError* asVornikError(const std::exception_ptr& failure);

}  // namespace vornik::sdk
