// The folder under which the device facts read the system's own files (/etc, /proc/sys, /sys).
#pragma once

#include <filesystem>

#include "vornik/platform/Export.h"

namespace vornik::platform::device {

/// "/" unless a test has set another folder. Thread-safe.
VORNIK_PLATFORM_EXPORT std::filesystem::path systemRoot();

/// Makes every device fact that reads a system file read it under `folder` instead of "/" (tests
/// build a small fake tree); an empty path goes back to "/". Thread-safe.
void setSystemRootForTesting(const std::filesystem::path& folder);

}  // namespace vornik::platform::device
