// The system's default graphics processor.
#pragma once

#include <optional>
#include <string>

#include "vornik/platform/Export.h"

namespace vornik::platform::device {

/// The name of the default GPU: the first DRM card under /sys/class/drm (the lowest "cardN"), as
/// its kernel driver's name followed by its PCI vendor and device ids when it is a PCI device
/// ("i915 8086:9A49"), or the driver's name alone ("vc4"). Nothing when the system has no DRM
/// card or its driver is unknown (/sys/class/drm absent, as in most containers). Thread-safe.
VORNIK_PLATFORM_EXPORT std::optional<std::string> defaultGpuName();

}  // namespace vornik::platform::device
