// When a keychain item may be used: its accessibility, and the access control that adds user
// authentication to it.
#pragma once

#include <cstdint>
#include <optional>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/Error.h"

namespace vornik::platform::security {

/// When an item's data can be read.
enum class Accessibility : std::int32_t {
  WhenUnlocked = 1,                   ///< while the device is unlocked (the default)
  AfterFirstUnlock = 2,               ///< after the first unlock since start, also while locked
  WhenUnlockedThisDeviceOnly = 3,     ///< as WhenUnlocked; never leaves the device
  AfterFirstUnlockThisDeviceOnly = 4, ///< as AfterFirstUnlock; never leaves the device
  WhenPasscodeSetThisDeviceOnly = 5,  ///< while unlocked, and only while a passcode is set
};

/// Whether items of `accessibility` can be used only while the device is unlocked.
VORNIK_PLATFORM_EXPORT bool requiresUnlockedDevice(Accessibility accessibility);

/// Flags of an access control: the user authentication that each use of the item needs.
using AccessControlFlags = std::uint32_t;
inline constexpr AccessControlFlags kAccessControlUserPresence = 1u << 0;  ///< biometry or passcode
inline constexpr AccessControlFlags kAccessControlBiometryAny = 1u << 1;   ///< any enrolled biometry
/// The biometry enrolled when the item was written; the item becomes unreadable once the enrolled
/// set changes.
inline constexpr AccessControlFlags kAccessControlBiometryCurrentSet = 1u << 3;
inline constexpr AccessControlFlags kAccessControlDevicePasscode = 1u << 4;  ///< the passcode

/// An access control: a protection (the item's accessibility) and flags.
struct VORNIK_PLATFORM_EXPORT AccessControl {
  Accessibility protection = Accessibility::WhenUnlocked;
  AccessControlFlags flags = 0;

  /// Whether using the item needs the user to authenticate.
  bool requiresAuthentication() const { return flags != 0; }
  /// Whether that authentication is biometric only.
  bool requiresBiometry() const { return (flags & (kAccessControlBiometryAny | kAccessControlBiometryCurrentSet)) != 0; }

  friend bool operator==(const AccessControl&, const AccessControl&) = default;
};

/// Makes an access control. At most one of the flags above may be given, and no other bit. On
/// failure answers nothing and, when `error` is not null, stores the platform error
/// (kOSStatusErrorDomain, kStatusParam) there.
VORNIK_PLATFORM_EXPORT std::optional<AccessControl> createAccessControl(Accessibility protection,
                                                                        AccessControlFlags flags,
                                                                        std::optional<Error>* error);

}  // namespace vornik::platform::security
