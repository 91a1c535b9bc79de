// Facts about the machine the process runs on: processors, memory, time since boot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vornik/platform/Export.h"

namespace vornik::platform::device {

/// The number of processors configured in the system (not only those this process may use).
/// Nothing when the system cannot tell. Thread-safe.
VORNIK_PLATFORM_EXPORT std::optional<long> processorCount();

/// The physical memory in bytes. Nothing when the system cannot tell. Thread-safe.
VORNIK_PLATFORM_EXPORT std::optional<long long> physicalMemory();

/// The operating system's version as people read it: the distribution's name and version
/// (PRETTY_NAME of /etc/os-release, else /usr/lib/os-release), then ", kernel " and the kernel
/// release: "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64". Without an os-release file
/// "Linux, kernel <release>". Thread-safe.
VORNIK_PLATFORM_EXPORT std::string operatingSystemVersionString();

/// Seconds since the system booted, including time spent suspended. Nothing when the system
/// cannot tell. Thread-safe.
VORNIK_PLATFORM_EXPORT std::optional<double> systemUptime();

}  // namespace vornik::platform::device
