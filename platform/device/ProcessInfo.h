// Facts about the machine the process runs on: processors, memory, time since boot.
#pragma once

#include <cstdint>
#include <optional>

#include "vornik/platform/Export.h"

namespace vornik::platform::device {

/// The number of processors configured in the system (not only those this process may use).
/// Nothing when the system cannot tell. Thread-safe.
VORNIK_PLATFORM_EXPORT std::optional<long> processorCount();

/// The physical memory in bytes. Nothing when the system cannot tell. Thread-safe.
VORNIK_PLATFORM_EXPORT std::optional<long long> physicalMemory();

/// Seconds since the system booted, including time spent suspended. Nothing when the system
/// cannot tell. Thread-safe.
VORNIK_PLATFORM_EXPORT std::optional<double> systemUptime();

}  // namespace vornik::platform::device
