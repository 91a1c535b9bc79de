// Internal to VornikPlatform: one user-defaults domain kept in a property-list file.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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
  /// Why the lock is not held: the system's error number (0 while held).
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

/// Largest user-defaults file, written or read (libplist reads at most 4 GiB).
inline constexpr std::size_t kDefaultMaximumFileSize = std::size_t{256} << 20;
/// The limit in force; a test may lower it (0 restores the default). Thread-safe.
std::size_t maximumFileSize();
void setMaximumFileSize(std::size_t bytes);

/// What a read does with a file that cannot be parsed.
enum class OnDamagedFile {
  /// Move it aside; the domain then reads empty and can be written again.
  moveAside,
  /// Leave it where it is, as it is, and read nothing: for readers that must change nothing on disk.
  leave,
};

/// The file's contents as the process sees them. Every read checks whether another writer has
/// replaced the file since it was last read, and rereads it then; every change is written as a
/// whole new file (temporary file, fsync, rename, fsync of the folder) under the file's lock, so
/// that the file on disk is always complete and writers in several processes do not lose each
/// other's changes. A file that cannot be parsed is moved aside (renamed, never overwritten) and
/// the domain starts empty, unless the read asks to leave it (then it reads empty and stays where it
/// is until a read that may move it, or a write, comes). Thread-safe.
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
  std::optional<PropertyListValue> value(const std::string& key, OnDamagedFile damaged = OnDamagedFile::moveAside);
  /// Every entry of a modelled kind.
  PropertyListDictionary entries(OnDamagedFile damaged = OnDamagedFile::moveAside);

  /// Applies `change` to a copy of the current dictionary and writes it; `change` answers false
  /// when it changed nothing, and then nothing is written. Answers false when the change could
  /// not be written, or would make the file larger than maximumFileSize() (logged as an error);
  /// the file and the view then stay as they were. Exceptions of `change` pass through.
  bool update(const std::function<bool(PlistDictionary& dictionary)>& change);

  /// Deletes the file. Answers false when it exists and cannot be deleted.
  bool remove();

  /// From now on every file this domain writes carries the backup-exclusion mark (`excluded`
  /// true) or none, whatever the file it replaces carried. Until this is called, a new file takes
  /// the mark of the file it replaces.
  void setBackupExclusion(bool excluded);

  /// The domain of `file` when one was made in this process, else null.
  static std::shared_ptr<PersistentDomain> existing(const std::filesystem::path& file);

  /// The fork handlers, registered with the first domain: a fork waits for the reads and changes
  /// under way, so that a child finds every domain free.
  static void lockAllForFork();
  static void unlockAllAfterFork();

 private:
  // Brings the view up to date with the file; `locked` tells whether the file lock is held.
  void refresh(bool locked, OnDamagedFile damaged);
  void load(bool locked, OnDamagedFile damaged);
  void moveAside(int fd, bool locked);
  bool write(const PlistDictionary& dictionary);
  void dropView();
  void cleanStaleTemporaries();

  const std::filesystem::path file_;
  std::mutex mutex_;
  // Null while there is no file.
  std::optional<PlistDictionary> view_;
  // The file that the view was read from, kept open: while it is open its inode cannot be reused,
  // so a path that still names this inode has not been replaced.
  int viewFd_ = -1;
  struct stat viewStat_ {};
  // False while the file exists but cannot be read: writing then would overwrite data unseen.
  bool readable_ = true;
  // Why the file could not be read, for the refusal of a change.
  std::string unreadable_;
  bool cleaned_ = false;
  // The mark that every written file gets; unset: the replaced file's mark is carried over.
  std::optional<bool> backupExclusion_;
};

}  // namespace vornik::platform::detail
