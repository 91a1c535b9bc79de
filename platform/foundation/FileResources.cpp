/*
 * Gives the user Library folder under the application container, and sets or reads the
 * backup-exclusion mark as a Linux extended attribute. The attribute name and value, and the lock
 * file, are shared with the user-defaults writer, which carries the mark over when it replaces a
 * file.
 */
#include "vornik/platform/foundation/FileResources.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/PersistentDomain.h"

namespace vornik::platform {

std::vector<std::string> userLibraryDirectories() { return {(applicationContainer() / "Library").string()}; }

bool setExcludedFromBackup(const std::filesystem::path& file, bool excluded) {
  // Without a lock file nobody replaces this file atomically, and there is nothing to wait for.
  const detail::FileLock lock(file, false);
  if (excluded) {
    return ::setxattr(file.c_str(), detail::kBackupAttribute, detail::kBackupAttributeExcluded,
                      std::strlen(detail::kBackupAttributeExcluded), 0) == 0;
  }
  // Removing an attribute that is not there fails with ENODATA, which counts as already not
  // excluded.
  return ::removexattr(file.c_str(), detail::kBackupAttribute) == 0 || errno == ENODATA;
}

bool isExcludedFromBackup(const std::filesystem::path& file) {
  char value[16];
  // A value longer than the buffer makes getxattr fail and return -1, so it reads as not excluded.
  const ssize_t size = ::getxattr(file.c_str(), detail::kBackupAttribute, value, sizeof value);
  return size >= 0 && std::string_view(value, static_cast<std::size_t>(size)) == detail::kBackupAttributeExcluded;
}

}  // namespace vornik::platform
