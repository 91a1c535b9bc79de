// Random (version 4) UUIDs from the cryptographically secure random source.
#pragma once

#include <string>

#include "vornik/platform/Export.h"

namespace vornik::platform {

/// A new version-4 UUID (RFC 4122 variant) as 36 lower-case characters, 8-4-4-4-12.
/// Throws platform::IllegalStateException when the secure random source fails.
VORNIK_PLATFORM_EXPORT std::string randomUUIDString();

}  // namespace vornik::platform
