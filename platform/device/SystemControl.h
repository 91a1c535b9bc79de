// Kernel values read by their dotted name, as the system-control interface names them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "vornik/platform/Export.h"

namespace vornik::platform::device {

/// True when `name` may be looked up: not empty, only the characters A-Z, a-z, 0-9, '.', '_' and
/// '-', and no "..", so that the name can only ever reach a file under /proc/sys.
VORNIK_PLATFORM_EXPORT bool isValidSystemControlName(std::string_view name);

/// The value of the kernel entry `name` ("kernel.ostype" reads /proc/sys/kernel/ostype), as text
/// without its final line break. As with a caller's buffer of `bufferSize` bytes, the value and
/// its terminating zero must fit: a longer value answers nothing. Also nothing for a name that
/// isValidSystemControlName refuses, an entry that does not exist, or one that cannot be read.
/// Thread-safe.
VORNIK_PLATFORM_EXPORT std::optional<std::string> systemControlValue(std::string_view name, std::size_t bufferSize);

}  // namespace vornik::platform::device
