// Internal to VornikPlatform: one user-defaults domain kept in a property-list file.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vornik/platform/foundation/PropertyListSerialization.h"
#include "vornik/platform/foundation/PropertyListTree.h"

namespace vornik::platform::detail {

/// Name of the extended attribute that marks a file as excluded from backups, and its value.
inline constexpr const char kBackupAttribute[] = "user.xdg.robots.backup";
inline constexpr const char kBackupAttributeExcluded[] = "false";

/// An exclusive lock on `<file>.lock`, which stands for the file between processes: a lock on
/// the file itself would be lost when a writer renames a new file over it.
class FileLock {
 public:
  /// Waits for the lock. `create` makes the lock file (and its folder) when missing; otherwise a
  /// missing lock file leaves the lock untaken (`held()` false).
  FileLock(const std::filesystem::path& file, bool create);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

/// The file's contents as the process sees them. Every read checks whether another writer has
/// replaced the file since it was last read, and rereads it then; every change is written as a
/// whole new file (temporary file, fsync, rename, fsync of the folder) under the file's lock, so
/// that the file on disk is always complete and writers in several processes do not lose each
/// other's changes. A file that cannot be parsed is moved aside (renamed, never overwritten) and
/// the domain starts empty. Thread-safe.
class PersistentDomain {
 public:
  explicit PersistentDomain(std::filesystem::path file);
  ~PersistentDomain();
  PersistentDomain(const PersistentDomain&) = delete;
  PersistentDomain& operator=(const PersistentDomain&) = delete;

  /// The process-wide domain of a file: every caller for the same path shares one object.
  static std::shared_ptr<PersistentDomain> forFile(const std::filesystem::path& file);

  const std::filesystem::path& file() const { return file_; }

  /// The value under `key`, or nothing (absent, or of a kind the platform does not model).
  std::optional<PropertyListValue> value(const std::string& key);
  /// Every entry of a modelled kind.
  PropertyListDictionary entries();

  /// Applies `change` to a copy of the current dictionary and writes it; `change` answers false
  /// when it changed nothing, and then nothing is written. Answers false when the change could
  /// not be written (the view then stays as the file is). Exceptions of `change` pass through.
  bool update(const std::function<bool(void* dictionary)>& change);

  /// Deletes the file. Answers false when it exists and cannot be deleted.
  bool remove();

 private:
  // Brings the view up to date with the file; `locked` tells whether the file lock is held.
  void refresh(bool locked);
  void load(bool locked);
  void moveAside(int fd, bool locked);
  bool write(void* dictionary);
  void dropView();
  void cleanStaleTemporaries();

  const std::filesystem::path file_;
  std::mutex mutex_;
  PlistTree view_;
  // The file that the view was read from, kept open: while it is open its inode cannot be reused,
  // so a path that still names this inode has not been replaced.
  int viewFd_ = -1;
  struct stat viewStat_ {};
  // False while the file exists but cannot be read: writing then would overwrite data unseen.
  bool readable_ = true;
  bool cleaned_ = false;
};

}  // namespace vornik::platform::detail
