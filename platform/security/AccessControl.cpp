/*
 * Decides whether an accessibility needs an unlocked device, and validates access-control flags
 * before building an AccessControl value.
 */
#include "vornik/platform/security/AccessControl.h"

#include <bit>

#include "vornik/platform/security/OSStatus.h"

namespace vornik::platform::security {

bool requiresUnlockedDevice(Accessibility accessibility) {
  switch (accessibility) {
    case Accessibility::AfterFirstUnlock:
    case Accessibility::AfterFirstUnlockThisDeviceOnly:
      return false;
    case Accessibility::WhenUnlocked:
    case Accessibility::WhenUnlockedThisDeviceOnly:
    case Accessibility::WhenPasscodeSetThisDeviceOnly:
      return true;
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer; it is
  // treated as needing an unlocked device.
  return true;
}

std::optional<AccessControl> createAccessControl(Accessibility protection, AccessControlFlags flags,
                                                 std::optional<Error>* error) {
  constexpr AccessControlFlags known = kAccessControlUserPresence | kAccessControlBiometryAny |
                                       kAccessControlBiometryCurrentSet | kAccessControlDevicePasscode;
  // Rejects any bit outside the four known flags and any combination of them. For example,
  // UserPresence|DevicePasscode has two set bits, so popcount is 2 and the call fails with
  // kStatusParam.
  if ((flags & ~known) != 0 || std::popcount(flags) > 1) {
    if (error != nullptr) *error = statusError(kStatusParam);
    return std::nullopt;
  }
  return AccessControl{protection, flags};
}

}  // namespace vornik::platform::security
