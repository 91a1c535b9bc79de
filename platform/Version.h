#pragma once

#include "vornik/platform/Export.h"

namespace vornik::platform {

/// Version of the SDK core, "MAJOR.MINOR.PATCH". Never fails.
VORNIK_PLATFORM_EXPORT const char* version() noexcept;

}  // namespace vornik::platform
