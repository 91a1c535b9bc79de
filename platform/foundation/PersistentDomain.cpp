#include "vornik/platform/foundation/PersistentDomain.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/ForkedChild.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::platform::detail {
namespace {

constexpr const char kTemporaryInfix[] = ".tmp-";
constexpr const char kUnreadableSuffix[] = ".unreadable";
std::atomic<std::size_t> maximumSize{kDefaultMaximumFileSize};

spdlog::logger& logger() {
  // Never destroyed: writes on dispatcher threads log while the process exits.
  static const NoDestructor<std::shared_ptr<spdlog::logger>> instance([] {
    constexpr const char kName[] = "VornikUserDefaults";
    if (auto existing = spdlog::get(kName)) return existing;
    auto created = std::make_shared<spdlog::logger>(kName, std::make_shared<spdlog::sinks::stderr_sink_mt>());
    spdlog::register_logger(created);
    return created;
  }());
  return **instance;
}

// In a forked child straight to standard error: a parent's thread may have held the logger's
// locks at the fork.
void logError(const std::string& text) {
  if (isForkedChild()) {
    writeLineToStandardError(text);
  } else {
    logger().error("{}", text);
  }
}

void logRefusedChange(const std::filesystem::path& file, const std::string& reason) {
  logError("user defaults: a change to " + file.filename().string() + " was refused: " + reason);
}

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
    if (done > maximumFileSize()) return false;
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

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

std::size_t maximumFileSize() { return maximumSize.load(std::memory_order_relaxed); }

void setMaximumFileSize(std::size_t bytes) {
  maximumSize.store(bytes == 0 ? kDefaultMaximumFileSize : bytes, std::memory_order_relaxed);
}

FileLock::FileLock(const std::filesystem::path& file, bool create) {
  const auto path = lockPath(file);
  // Opened for each use, never kept: a child made by fork must not share the parent's lock.
  fd_ = retryOpen(path.c_str(), create ? (O_RDWR | O_CREAT) : O_RDWR, 0600);
  // The folders are made only when missing, so that a write into an existing folder costs no call.
  if (fd_ < 0 && create && errno == ENOENT && createPrivateFolders(file.parent_path())) {
    fd_ = retryOpen(path.c_str(), O_RDWR | O_CREAT, 0600);
  }
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      error_ = errno;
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

namespace {

struct Domains {
  std::mutex mutex;
  std::map<std::filesystem::path, std::shared_ptr<PersistentDomain>> byFile;
};

Domains& domains();

}  // namespace

void PersistentDomain::lockAllForFork() {
  auto& all = domains();
  all.mutex.lock();
  for (auto& entry : all.byFile) entry.second->mutex_.lock();
}

void PersistentDomain::unlockAllAfterFork() {
  auto& all = domains();
  for (auto& entry : all.byFile) entry.second->mutex_.unlock();
  all.mutex.unlock();
}

namespace {

Domains& domains() {
  static auto* instance = [] {
    auto* made = new Domains();  // never destroyed
    ::pthread_atfork(&PersistentDomain::lockAllForFork, &PersistentDomain::unlockAllAfterFork,
                     &PersistentDomain::unlockAllAfterFork);
    return made;
  }();
  return *instance;
}

}  // namespace

std::shared_ptr<PersistentDomain> PersistentDomain::forFile(const std::filesystem::path& file) {
  auto& all = domains();
  const std::lock_guard lock(all.mutex);
  auto& domain = all.byFile[file];
  if (!domain) domain = std::make_shared<PersistentDomain>(file);
  return domain;
}

std::shared_ptr<PersistentDomain> PersistentDomain::existing(const std::filesystem::path& file) {
  auto& all = domains();
  const std::lock_guard lock(all.mutex);
  const auto found = all.byFile.find(file);
  return found == all.byFile.end() ? nullptr : found->second;
}

void PersistentDomain::setBackupExclusion(bool excluded) {
  const std::lock_guard lock(mutex_);
  backupExclusion_ = excluded;
}

std::optional<PropertyListValue> PersistentDomain::value(const std::string& key, OnDamagedFile damaged) {
  const std::lock_guard lock(mutex_);
  refresh(false, damaged);
  if (!view_) return std::nullopt;
  const auto found = view_->find(key);
  if (found == view_->end()) return std::nullopt;
  return plistValue(found->second);
}

PropertyListDictionary PersistentDomain::entries(OnDamagedFile damaged) {
  const std::lock_guard lock(mutex_);
  refresh(false, damaged);
  PropertyListDictionary dictionary;
  if (!view_) return dictionary;
  for (const auto& [key, node] : *view_) {
    if (auto value = plistValue(node)) dictionary.emplace_hint(dictionary.end(), key, std::move(*value));
  }
  return dictionary;
}

bool PersistentDomain::update(const std::function<bool(PlistDictionary& dictionary)>& change) {
  const std::lock_guard lock(mutex_);
  const FileLock fileLock(file_, true);
  if (!fileLock.held()) {
    logRefusedChange(file_, "its lock file cannot be used: " + std::string(std::strerror(fileLock.error())));
    return false;
  }
  refresh(true, OnDamagedFile::moveAside);
  if (!readable_) {
    // Writing would replace data that was never read.
    logRefusedChange(file_, unreadable_);
    return false;
  }
  PlistDictionary next = view_ ? *view_ : PlistDictionary{};
  if (!change(next)) return true;
  if (!write(next)) return false;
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

void PersistentDomain::refresh(bool locked, OnDamagedFile damaged) {
  struct stat current {};
  if (::stat(file_.c_str(), &current) != 0) {
    if (errno == ENOENT) {
      dropView();
      readable_ = true;
    } else {
      // The folder cannot be searched: nothing can be read, nothing may be written over it.
      unreadable_ = std::string("its folder cannot be searched: ") + std::strerror(errno);
      dropView();
      readable_ = false;
    }
    return;
  }
  if (viewFd_ >= 0 && sameFile(current, viewStat_)) return;
  load(locked, damaged);
}

void PersistentDomain::load(bool locked, OnDamagedFile damaged) {
  dropView();
  readable_ = false;
  unreadable_ = "it cannot be parsed and could not be moved aside";
  // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever; the descriptor of a regular
  // file reads as usual with it. Anything but a regular file is then left untouched.
  const int fd = retryOpen(file_.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) {
      readable_ = true;
    } else {
      unreadable_ = std::string("it cannot be opened: ") + std::strerror(errno);
    }
    return;
  }
  struct stat opened {};
  std::string bytes;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    unreadable_ = "it is not a regular file";
    ::close(fd);
    return;
  }
  if (static_cast<std::uint64_t>(opened.st_size) > maximumFileSize() ||
      !readAll(fd, static_cast<std::size_t>(opened.st_size), bytes)) {
    unreadable_ = "it is too large or cannot be read";
    ::close(fd);
    return;
  }
  auto tree = parsePlistDictionary(bytes);
  if (!tree) {
    // Left alone, the file is parsed again by every read, until one that may move it comes.
    if (damaged == OnDamagedFile::leave) {
      ::close(fd);
    } else {
      moveAside(fd, locked);
    }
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
    load(true, OnDamagedFile::moveAside);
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

bool PersistentDomain::write(const PlistDictionary& dictionary) {
  const std::string bytes = serializeBinaryPlist(dictionary);
  if (bytes.size() > maximumFileSize()) {
    // Readers refuse a file this large: writing it would lose every value of the suite.
    logRefusedChange(file_, "the file would hold " + std::to_string(bytes.size()) + " bytes, more than the " +
                                std::to_string(maximumFileSize()) + " allowed");
    return false;
  }
  const auto folder = file_.parent_path();
  if (!cleaned_) cleanStaleTemporaries();

  std::string name = (folder / (temporaryPrefix(file_) + "XXXXXX")).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) {
    logRefusedChange(file_, "no new file can be made in " + folder.string() + ": " + std::strerror(errno));
    return false;
  }
  bool written = writeAll(fd, bytes);
  // The rename replaces the file, and with it the file's attributes: the new file gets the mark
  // asked for, or the one of the file it replaces. A temporary file starts without one.
  // A file system without user attributes cannot hold the mark; the values are written all the same.
  if (written && backupExclusion_) {
    if (*backupExclusion_) {
      (void)::fsetxattr(fd, kBackupAttribute, kBackupAttributeExcluded, std::strlen(kBackupAttributeExcluded), 0);
    }
  } else if (written && viewFd_ >= 0) {
    char value[16];
    const ssize_t size = ::fgetxattr(viewFd_, kBackupAttribute, value, sizeof value);
    if (size >= 0) written = ::fsetxattr(fd, kBackupAttribute, value, static_cast<std::size_t>(size), 0) == 0;
  }
  written = written && ::fsync(fd) == 0;
  if (written && viewFd_ >= 0) {
    // The file being replaced is let go before the rename, so that the rename frees it at once:
    // held open, it would live on unlinked and its release at the close would cost the file system
    // another journal transaction. Under the file lock nobody else replaces it meanwhile, and
    // while the path names its inode the inode cannot be reused. Should the rename fail, the
    // next access reads the file again.
    ::close(viewFd_);
    viewFd_ = -1;
  }
  written = written && ::rename(name.c_str(), file_.c_str()) == 0;
  if (!written) {
    logRefusedChange(file_, "the new file cannot be written: " + std::string(std::strerror(errno)));
    ::unlink(name.c_str());
    ::close(fd);
    return false;
  }
  // The rename is durable only once the folder is synced. When that fails the new file is in
  // place all the same, so the view follows it.
  syncFolder(folder);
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
