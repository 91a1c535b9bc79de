// Resource values of files and the platform's standard folders.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "vornik/platform/Export.h"

namespace vornik::platform {

/// The Library folders of the user domain, with the home folder expanded: one entry,
/// `<application container>/Library`. The folder need not exist. Thread-safe.
VORNIK_PLATFORM_EXPORT std::vector<std::string> userLibraryDirectories();

/// Marks the file at `file` as excluded from backups (`excluded` true) or not: the extended
/// attribute "user.xdg.robots.backup" set to "false", or removed. Waits for a writer that is
/// replacing the file (the file's lock, `<file>.lock`, when there is one) so that the mark is not
/// lost with the file it was set on; writers of user defaults carry it over to the new file.
/// Answers false when the file does not exist or the attribute cannot be changed (for example on
/// a file system without user attributes). Thread-safe.
VORNIK_PLATFORM_EXPORT bool setExcludedFromBackup(const std::filesystem::path& file, bool excluded);

/// Whether the file at `file` carries the backup-exclusion mark. False when it does not exist.
VORNIK_PLATFORM_EXPORT bool isExcludedFromBackup(const std::filesystem::path& file);

}  // namespace vornik::platform
