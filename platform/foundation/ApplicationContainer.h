// Where the application keeps its files, and its bundle identifier.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "vornik/platform/Export.h"

namespace vornik::platform {

/// The bundle identifier: the text under "CFBundleIdentifier" in the Info.plist file beside the
/// running executable, read once. Nothing when there is no such file, the file cannot be parsed,
/// or the identifier is not a reverse-DNS name (letters, digits, '.', '-'; not "." or ".."), so
/// that it is always safe as a single path component. Thread-safe.
VORNIK_PLATFORM_EXPORT std::optional<std::string> mainBundleIdentifier();

/// The application container: `$XDG_DATA_HOME/<bundle id>`, where an unset or relative
/// XDG_DATA_HOME means `$HOME/.local/share`; without a bundle identifier the executable's file
/// name stands in for it. A folder set with setApplicationContainerForTesting wins. The folder is
/// not created here: each service creates the sub-folders it needs. Thread-safe.
VORNIK_PLATFORM_EXPORT std::filesystem::path applicationContainer();

/// Points the application container of the whole process at `folder` (tests use a temporary
/// folder); an empty path goes back to the default. Takes effect for the next file operation of
/// every service. Thread-safe.
VORNIK_PLATFORM_EXPORT void setApplicationContainerForTesting(const std::filesystem::path& folder);

}  // namespace vornik::platform
