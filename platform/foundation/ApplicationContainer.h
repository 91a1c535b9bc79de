// Where the application keeps its files, and its bundle identifier.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/PropertyListSerialization.h"

namespace vornik::platform {

/// The bundle identifier: bundleIdentifierFromInfoPlist of the Info.plist file beside the running
/// executable, read once; nothing when there is no such file. Thread-safe.
VORNIK_PLATFORM_EXPORT std::optional<std::string> mainBundleIdentifier();

/// The text under "CFBundleExecutable" in the Info.plist file beside the running executable, read
/// once; nothing when there is no such file, it cannot be parsed or is over 1 MiB, or the entry is
/// missing or not text. Thread-safe.
VORNIK_PLATFORM_EXPORT std::optional<std::string> mainBundleExecutableName();

/// The text under "CFBundleIdentifier" in the bytes of an Info.plist (binary or XML, read as
/// PropertyListSerialization reads them). Nothing when the bytes are over 1 MiB or cannot be
/// parsed, or the identifier is missing, not text, or not a reverse-DNS name (letters, digits,
/// '.', '-'; not "." or ".."; no NUL or other character), so that it is always safe as a single
/// path component. Never throws for bad bytes. Thread-safe.
VORNIK_PLATFORM_EXPORT std::optional<std::string> bundleIdentifierFromInfoPlist(std::string_view contents);

/// The main bundle's information dictionary: infoDictionaryFromInfoPlist of the Info.plist file
/// beside the running executable, read once; nothing when there is no such file or it cannot be
/// read. Thread-safe.
VORNIK_PLATFORM_EXPORT std::optional<PropertyListDictionary> mainBundleInfoDictionary();

/// The top-level entries of the bytes of an Info.plist, as PropertyListSerialization reads them.
/// Nothing when the bytes are over 1 MiB or cannot be parsed. Never throws for bad bytes.
/// Thread-safe.
VORNIK_PLATFORM_EXPORT std::optional<PropertyListDictionary> infoDictionaryFromInfoPlist(std::string_view contents);

/// The application container: `$XDG_DATA_HOME/<bundle id>`, where an unset or relative
/// XDG_DATA_HOME means `$HOME/.local/share`; without a bundle identifier the executable's file
/// name stands in for it. A folder set with setApplicationContainerForTesting wins. The folder is
/// not created here: each service creates the sub-folders it needs. Thread-safe.
VORNIK_PLATFORM_EXPORT std::filesystem::path applicationContainer();

/// Points the application container of the whole process at `folder` (tests use a temporary
/// folder); an empty path goes back to the default. Takes effect for the next file operation of
/// every service. Answers the folder set before (empty for the default). Thread-safe. Tests use
/// the scoped guard of testing/TestSupport.h rather than calling this directly.
VORNIK_PLATFORM_EXPORT std::filesystem::path setApplicationContainerForTesting(const std::filesystem::path& folder);

namespace detail {

/// Internal to VornikPlatform: creates `folder` and each of its missing parents with mode 0700
/// (owner only, whatever the umask), so that the folders of the container are private whichever
/// service makes them first. Existing folders are left as they are. Answers false when a folder
/// could not be created.
bool createPrivateFolders(const std::filesystem::path& folder);

}  // namespace detail

}  // namespace vornik::platform
