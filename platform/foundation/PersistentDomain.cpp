#include "vornik/platform/foundation/PersistentDomain.h"

#include <dirent.h>
#include <fcntl.h>
#include <plist/plist.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace vornik::platform::detail {
namespace {

constexpr const char kTemporaryInfix[] = ".tmp-";
constexpr const char kUnreadableSuffix[] = ".unreadable";
// Files larger than this are not taken for user-defaults files (libplist reads at most 4 GiB).
constexpr off_t kMaximumFileSize = off_t{256} << 20;

std::filesystem::path lockPath(const std::filesystem::path& file) {
  auto path = file;
  path += ".lock";
  return path;
}

// The temporary files of `file` are hidden siblings: ".<name>.tmp-XXXXXX".
std::string temporaryPrefix(const std::filesystem::path& file) {
  std::string prefix = ".";
  prefix += file.filename().string();
  prefix += kTemporaryInfix;
  return prefix;
}

int retryOpen(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool readAll(int fd, std::size_t expected, std::string& bytes) {
  bytes.clear();
  bytes.resize(expected + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    if (done > static_cast<std::size_t>(kMaximumFileSize)) return false;
  }
  bytes.resize(done);
  return true;
}

bool syncFolder(const std::filesystem::path& folder) {
  const int fd = retryOpen(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// Creates the missing folders of `folder`, each readable by the owner only.
void makeFolders(const std::filesystem::path& folder) {
  std::filesystem::path prefix;
  for (const auto& part : folder) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& file, bool create) {
  const auto path = lockPath(file);
  if (create) makeFolders(file.parent_path());
  // Opened for each use, never kept: a child made by fork must not share the parent's lock.
  fd_ = retryOpen(path.c_str(), create ? (O_RDWR | O_CREAT) : O_RDWR, 0600);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

PersistentDomain::PersistentDomain(std::filesystem::path file) : file_(std::move(file)) {}

PersistentDomain::~PersistentDomain() {
  if (viewFd_ >= 0) ::close(viewFd_);
}

std::shared_ptr<PersistentDomain> PersistentDomain::forFile(const std::filesystem::path& file) {
  static auto* mutex = new std::mutex();
  static auto* domains = new std::map<std::filesystem::path, std::shared_ptr<PersistentDomain>>();
  const std::lock_guard lock(*mutex);
  auto& domain = (*domains)[file];
  if (!domain) domain = std::make_shared<PersistentDomain>(file);
  return domain;
}

std::optional<PropertyListValue> PersistentDomain::value(const std::string& key) {
  const std::lock_guard lock(mutex_);
  refresh(false);
  if (!view_) return std::nullopt;
  void* node = plist_dict_get_item(view_.get(), key.c_str());
  if (node == nullptr) return std::nullopt;
  return plistValue(node);
}

PropertyListDictionary PersistentDomain::entries() {
  const std::lock_guard lock(mutex_);
  refresh(false);
  PropertyListDictionary dictionary;
  if (!view_) return dictionary;
  forEachPlistEntry(view_.get(), [&](const std::string& key, void* node) {
    if (auto value = plistValue(node)) dictionary.insert_or_assign(key, std::move(*value));
  });
  return dictionary;
}

bool PersistentDomain::update(const std::function<bool(void* dictionary)>& change) {
  const std::lock_guard lock(mutex_);
  const FileLock fileLock(file_, true);
  if (!fileLock.held()) return false;
  refresh(true);
  if (!readable_) return false;
  PlistTree next = view_ ? copyPlistTree(view_.get()) : newPlistDictionary();
  if (!change(next.get())) return true;
  if (!write(next.get())) return false;
  view_ = std::move(next);
  return true;
}

bool PersistentDomain::remove() {
  const std::lock_guard lock(mutex_);
  const FileLock fileLock(file_, true);
  if (!fileLock.held()) return false;
  if (::unlink(file_.c_str()) != 0 && errno != ENOENT) return false;
  syncFolder(file_.parent_path());
  dropView();
  readable_ = true;
  return true;
}

void PersistentDomain::dropView() {
  view_.reset();
  if (viewFd_ >= 0) ::close(viewFd_);
  viewFd_ = -1;
  viewStat_ = {};
}

void PersistentDomain::refresh(bool locked) {
  struct stat current {};
  if (::stat(file_.c_str(), &current) != 0) {
    if (errno == ENOENT) {
      dropView();
      readable_ = true;
    } else {
      // The folder cannot be searched: nothing can be read, nothing may be written over it.
      dropView();
      readable_ = false;
    }
    return;
  }
  if (viewFd_ >= 0 && sameFile(current, viewStat_)) return;
  load(locked);
}

void PersistentDomain::load(bool locked) {
  dropView();
  readable_ = false;
  const int fd = retryOpen(file_.c_str(), O_RDONLY);
  if (fd < 0) {
    if (errno == ENOENT) readable_ = true;
    return;
  }
  struct stat opened {};
  std::string bytes;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size > kMaximumFileSize ||
      !readAll(fd, static_cast<std::size_t>(opened.st_size), bytes)) {
    ::close(fd);
    return;
  }
  PlistTree tree = parsePlistDictionary(bytes);
  if (!tree) {
    moveAside(fd, locked);
    return;
  }
  view_ = std::move(tree);
  viewFd_ = fd;
  viewStat_ = opened;
  readable_ = true;
}

// Renames the unparseable file that `fd` holds to "<file>.unreadable", or "<file>.unreadable-<n>"
// when that name is taken, so that nothing overwrites it. When it cannot be moved the domain stays
// unreadable, and writes keep off it.
void PersistentDomain::moveAside(int fd, bool locked) {
  std::optional<FileLock> fileLock;
  if (!locked) {
    fileLock.emplace(file_, true);
    if (!fileLock->held()) {
      ::close(fd);
      return;
    }
  }
  struct stat held {};
  struct stat current {};
  const bool stillThere = ::fstat(fd, &held) == 0 && ::stat(file_.c_str(), &current) == 0 &&
                          held.st_dev == current.st_dev && held.st_ino == current.st_ino;
  ::close(fd);
  if (!stillThere) {
    // Another writer replaced it meanwhile: read what is there now.
    load(true);
    return;
  }
  for (int attempt = 0; attempt < 1000; ++attempt) {
    auto aside = file_;
    aside += kUnreadableSuffix;
    if (attempt > 0) {
      aside += "-";
      aside += std::to_string(attempt);
    }
    if (::renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      syncFolder(file_.parent_path());
      readable_ = true;
      return;
    }
    if (errno != EEXIST) return;
  }
}

bool PersistentDomain::write(void* dictionary) {
  const std::string bytes = serializePlist(dictionary);
  const auto folder = file_.parent_path();
  if (!cleaned_) cleanStaleTemporaries();

  std::string name = (folder / (temporaryPrefix(file_) + "XXXXXX")).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  bool written = writeAll(fd, bytes);
  if (written && viewFd_ >= 0) {
    // The rename replaces the file, and with it the file's attributes: carry the backup mark over.
    char value[16];
    const ssize_t size = ::fgetxattr(viewFd_, kBackupAttribute, value, sizeof value);
    if (size >= 0) written = ::fsetxattr(fd, kBackupAttribute, value, static_cast<std::size_t>(size), 0) == 0;
  }
  written = written && ::fsync(fd) == 0 && ::rename(name.c_str(), file_.c_str()) == 0;
  if (!written) {
    ::unlink(name.c_str());
    ::close(fd);
    return false;
  }
  // The rename is durable only once the folder is synced. When that fails the new file is in
  // place all the same, so the view follows it.
  syncFolder(folder);
  if (viewFd_ >= 0) ::close(viewFd_);
  viewFd_ = fd;
  if (::fstat(fd, &viewStat_) != 0) viewStat_ = {};
  return true;
}

// A writer killed between creating its temporary file and the rename leaves the file behind. Under
// the file lock no other writer is running, so every temporary file of this domain is stale.
void PersistentDomain::cleanStaleTemporaries() {
  cleaned_ = true;
  const auto folder = file_.parent_path();
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return;
  const std::string prefix = temporaryPrefix(file_);
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(directory)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) stale.emplace_back(entry->d_name);
  }
  ::closedir(directory);
  for (const auto& name : stale) ::unlink((folder / name).c_str());
}

}  // namespace vornik::platform::detail
