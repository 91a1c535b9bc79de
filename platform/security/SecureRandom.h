// The secure random generator of the security services.
#pragma once

#include <cstdint>
#include <span>

#include "vornik/platform/Export.h"
#include "vornik/platform/security/OSStatus.h"

namespace vornik::platform::security {

/// Fills `bytes` from the operating system's secure random generator. Answers kStatusSuccess, or
/// kStatusIO when the generator failed (then the contents of `bytes` are unspecified).
VORNIK_PLATFORM_EXPORT OSStatus randomCopyBytes(std::span<std::uint8_t> bytes);

}  // namespace vornik::platform::security
