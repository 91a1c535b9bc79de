// Status codes of the security services, and the platform error that carries one.
#pragma once

#include <cstdint>
#include <string>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/Error.h"

namespace vornik::platform::security {

/// A status answered by the security services: 0 for success, a negative code otherwise.
using OSStatus = std::int32_t;

inline constexpr OSStatus kStatusSuccess = 0;
inline constexpr OSStatus kStatusIO = -36;                        ///< the store could not be read or written
inline constexpr OSStatus kStatusParam = -50;                     ///< a query or attribute is not valid
inline constexpr OSStatus kStatusAllocate = -108;                 ///< out of memory
inline constexpr OSStatus kStatusUserCanceled = -128;             ///< the user cancelled the authentication
inline constexpr OSStatus kStatusNotAvailable = -25291;           ///< no keychain is available
inline constexpr OSStatus kStatusAuthFailed = -25293;             ///< authentication failed, or no passcode
inline constexpr OSStatus kStatusDuplicateItem = -25299;          ///< the item already exists
inline constexpr OSStatus kStatusItemNotFound = -25300;           ///< no item matches
inline constexpr OSStatus kStatusInteractionNotAllowed = -25308;  ///< not possible now (device locked, store busy)
inline constexpr OSStatus kStatusDecode = -26275;                 ///< the stored data cannot be decoded

/// Domain of the platform errors that carry a status as their code.
inline constexpr const char kOSStatusErrorDomain[] = "vornik.platform.security.OSStatus";

/// A short English text for `status` ("The specified item could not be found in the keychain.").
VORNIK_PLATFORM_EXPORT std::string statusMessage(OSStatus status);

/// The platform error of `status`: domain kOSStatusErrorDomain, the status as code, the status
/// message as localized description.
VORNIK_PLATFORM_EXPORT Error statusError(OSStatus status);

}  // namespace vornik::platform::security
