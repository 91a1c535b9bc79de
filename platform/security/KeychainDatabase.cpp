#include "vornik/platform/security/KeychainDatabase.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/security/Keychain.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::platform::security::internal {
namespace {

thread_local std::string lastStoreFailure;

std::string systemReason(int error) { return std::generic_category().message(error); }

OSStatus damaged(const std::filesystem::path& path) {
  setStoreFailure("The keychain file " + path.string() + " is damaged or is not a keychain");
  return kStatusDecode;
}

// Marks a file as this keychain, so that another application's database is never taken for it.
constexpr int kApplicationId = 0x564b4331;  // "VKC1"
constexpr int kSchemaVersion = 1;
constexpr std::size_t kMaximumIdleConnections = 8;

constexpr const char kCreateSchema[] =
    "CREATE TABLE items("
    " item_class INTEGER NOT NULL,"
    " account TEXT NOT NULL,"
    " service TEXT NOT NULL,"
    " synchronizable INTEGER NOT NULL,"
    " accessible INTEGER NOT NULL,"
    " access_control_flags INTEGER,"
    " enrolment_epoch INTEGER,"
    " data BLOB NOT NULL,"
    " created_ms INTEGER NOT NULL,"
    " modified_ms INTEGER NOT NULL,"
    " UNIQUE(item_class, account, service, synchronizable));";

std::atomic<std::int64_t> busyTimeoutMs{5000};

struct Pool {
  std::mutex mutex;
  std::vector<std::unique_ptr<Connection>> idle;
  // Uses of the database under way (takeConnection to returnConnection or dropConnection), and
  // whether a fork waits for them to end. Guarded by visitsMutex.
  std::mutex visitsMutex;
  std::condition_variable visitsChanged;
  int visits = 0;
  bool forking = false;
};

Pool& pool();

// The uses under way on this thread: a fork from inside one (a device's callback, say) waits for
// the others only.
thread_local int visitsOfThisThread = 0;

// A fork waits until no use of the database is under way and holds new ones until it is done, so
// that no lock of the pool, of the opening, or SQLite's own can be held by a thread that the child
// does not have. A connection must not cross a fork: the child forgets the parent's idle
// connections without touching them (closing one could checkpoint or remove files the parent
// still uses).

void waitForVisitsBeforeFork() {
  auto& state = pool();
  std::unique_lock visits(state.visitsMutex);
  state.forking = true;
  state.visitsChanged.wait(visits, [&state] { return state.visits == visitsOfThisThread; });
  (void)visits.release();  // held across the fork
  state.mutex.lock();
}
void resumeVisitsInParent() {
  auto& state = pool();
  state.mutex.unlock();
  state.forking = false;
  state.visitsMutex.unlock();
  state.visitsChanged.notify_all();
}
void forgetPoolInChild() {
  auto& state = pool();
  for (auto& connection : state.idle) (void)connection.release();
  state.idle.clear();
  state.mutex.unlock();
  // The parent's threads that waited for the fork are not here.
  new (&state.visitsChanged) std::condition_variable();
  state.forking = false;
  state.visitsMutex.unlock();
}

Pool& pool() {
  static auto* instance = [] {
    auto* created = new Pool();  // never destroyed: usable until the process ends
    ::pthread_atfork(&waitForVisitsBeforeFork, &resumeVisitsInParent, &forgetPoolInChild);
    return created;
  }();
  return *instance;
}

void beginVisit() {
  auto& state = pool();
  std::unique_lock visits(state.visitsMutex);
  state.visitsChanged.wait(visits, [&state] { return !state.forking || visitsOfThisThread > 0; });
  ++state.visits;
  ++visitsOfThisThread;
}

void endVisit() {
  auto& state = pool();
  {
    const std::lock_guard visits(state.visitsMutex);
    --state.visits;
    --visitsOfThisThread;
  }
  state.visitsChanged.notify_all();
}

int execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Reads one integer answered by `sql` (a pragma or a count).
int queryInteger(sqlite3* db, const char* sql, std::int64_t& value) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      value = sqlite3_column_int64(statement, 0);
      rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
      rc = SQLITE_CORRUPT;
    }
  }
  sqlite3_finalize(statement);
  return rc;
}

// Our schema holds exactly one table and its unique index; anything else is not our file.
OSStatus checkSchema(sqlite3* db) {
  std::int64_t version = 0;
  std::int64_t objects = 0;
  std::int64_t ours = 0;
  int rc = queryInteger(db, "PRAGMA user_version", version);
  if (rc == SQLITE_OK) rc = queryInteger(db, "SELECT count(*) FROM sqlite_master", objects);
  if (rc == SQLITE_OK) {
    rc = queryInteger(db,
                      "SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name = 'items') OR "
                      "(type = 'index' AND name = 'sqlite_autoindex_items_1' AND tbl_name = 'items')",
                      ours);
  }
  if (rc != SQLITE_OK) return statusOfSqlite(rc);
  if (version != kSchemaVersion || objects != 2 || ours != 2) return kStatusDecode;
  return kStatusSuccess;
}

// Writes the schema into an empty database. Another process may do the same at the same moment:
// the check is repeated inside the write transaction.
OSStatus initialise(sqlite3* db) {
  int rc = execute(db, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return statusOfSqlite(rc);
  std::int64_t applicationId = 0;
  std::int64_t objects = 0;
  rc = queryInteger(db, "PRAGMA application_id", applicationId);
  if (rc == SQLITE_OK) rc = queryInteger(db, "SELECT count(*) FROM sqlite_master", objects);
  OSStatus status = kStatusSuccess;
  if (rc != SQLITE_OK) {
    status = statusOfSqlite(rc);
  } else if (applicationId == 0 && objects == 0) {
    const std::string sql = std::string(kCreateSchema) + "PRAGMA application_id=" + std::to_string(kApplicationId) +
                            ";PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    rc = execute(db, sql.c_str());
    if (rc != SQLITE_OK) status = statusOfSqlite(rc);
  } else if (applicationId != kApplicationId) {
    status = kStatusDecode;
  }
  if (status == kStatusSuccess) {
    rc = execute(db, "COMMIT");
    if (rc != SQLITE_OK) status = statusOfSqlite(rc);
  }
  if (status != kStatusSuccess) {
    execute(db, "ROLLBACK");
    return status;
  }
  return checkSchema(db);
}

// Creates the folder (0700) and an empty file (0600) before SQLite sees the path, so that neither
// is ever created with the process's default permissions. Never follows a link in place of the file.
OSStatus prepareFile(const std::filesystem::path& path, struct stat& info) {
  const auto unavailable = [&path](const std::string& what) {
    setStoreFailure("The keychain file " + path.string() + " " + what);
    return kStatusNotAvailable;
  };
  if (!detail::createPrivateFolders(path.parent_path())) {
    setStoreFailure("The keychain folder " + path.parent_path().string() + " cannot be created: " + systemReason(errno));
    return kStatusNotAvailable;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const bool ok = ::fchmod(fd, 0600) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok) return unavailable("cannot be made private: " + systemReason(error));
  } else if (errno != EEXIST) {
    return unavailable("cannot be created: " + systemReason(errno));
  }
  if (::lstat(path.c_str(), &info) != 0) return unavailable("cannot be read: " + systemReason(errno));
  if (!S_ISREG(info.st_mode)) return unavailable("is not a regular file");
  return kStatusSuccess;
}

std::unique_ptr<Connection> openConnection(const std::filesystem::path& path, OSStatus& status) {
  struct stat info {};
  status = prepareFile(path, info);
  if (status != kStatusSuccess) return nullptr;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
  auto connection = std::make_unique<Connection>(raw, path, info.st_dev, info.st_ino);
  if (rc != SQLITE_OK) {
    status = noteSqliteFailure(path, rc);
    return nullptr;
  }
  sqlite3_extended_result_codes(raw, 0);
  sqlite3_busy_timeout(raw, static_cast<int>(busyTimeoutMs.load()));
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // Keys must survive a power loss once stored; deleted content is overwritten with zeros.
  rc = execute(raw, "PRAGMA synchronous=FULL; PRAGMA secure_delete=ON");
  std::int64_t applicationId = 0;
  if (rc == SQLITE_OK) rc = queryInteger(raw, "PRAGMA application_id", applicationId);
  if (rc != SQLITE_OK) {
    status = noteSqliteFailure(path, rc);
    return nullptr;
  }
  status = applicationId == kApplicationId ? checkSchema(raw) : applicationId == 0 ? initialise(raw) : kStatusDecode;
  if (status == kStatusDecode) damaged(path);
  if (status != kStatusSuccess) {
    if (storeFailure().empty()) noteSqliteFailure(path, sqlite3_errcode(raw));
    return nullptr;
  }
  // Only once the file is known to be ours: WAL lets readers go on while one process writes. The
  // switch needs the file to itself; when another process holds it, a later connection switches.
  if (sqlite3_stmt* mode = nullptr; sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK) {
    const bool wal = sqlite3_step(mode) == SQLITE_ROW &&
                     std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0))) == "wal";
    sqlite3_finalize(mode);
    if (!wal) execute(raw, "PRAGMA journal_mode=WAL");
  }
  return connection;
}

std::unique_ptr<Connection> connectionForVisit(OSStatus& status) {
  const auto path = keychainDatabasePath();
  struct stat info {};
  const bool exists = ::lstat(path.c_str(), &info) == 0;
  {
    auto& connections = pool();
    const std::lock_guard lock(connections.mutex);
    // Connections to another container, or to a file that was replaced, are of no further use.
    std::unique_ptr<Connection> found;
    std::vector<std::unique_ptr<Connection>> kept;
    for (auto& connection : connections.idle) {
      const bool current = exists && connection->path() == path && connection->device() == info.st_dev &&
                           connection->inode() == info.st_ino;
      if (!current) continue;
      if (found) {
        kept.push_back(std::move(connection));
      } else {
        found = std::move(connection);
      }
    }
    connections.idle = std::move(kept);
    if (found) {
      sqlite3_busy_timeout(found->db(), static_cast<int>(busyTimeoutMs.load()));
      status = kStatusSuccess;
      return found;
    }
  }
  // One opening at a time within the process: a new file is set up by its first connection, and
  // connections that open meanwhile would meet its locks and the switch to WAL half-way.
  static NoDestructor<std::mutex> opening;
  const std::lock_guard lock(*opening);
  return openConnection(path, status);
}

}  // namespace

OSStatus statusOfSqlite(int resultCode) {
  switch (resultCode & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return kStatusSuccess;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kStatusInteractionNotAllowed;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
      return kStatusDecode;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kStatusNotAvailable;
    case SQLITE_NOMEM:
      return kStatusAllocate;
    default:
      return kStatusIO;
  }
}

const std::string& storeFailure() { return lastStoreFailure; }

void setStoreFailure(std::string reason) { lastStoreFailure = std::move(reason); }

OSStatus noteSqliteFailure(const std::filesystem::path& path, int resultCode) {
  const OSStatus status = statusOfSqlite(resultCode);
  if (status == kStatusDecode) return damaged(path);
  if (status == kStatusNotAvailable || status == kStatusIO) {
    setStoreFailure("The keychain file " + path.string() + " cannot be used: " + sqlite3_errstr(resultCode));
  }
  return status;
}

std::unique_ptr<Connection> takeConnection(OSStatus& status) {
  setStoreFailure({});
  beginVisit();
  try {
    auto connection = connectionForVisit(status);
    if (!connection) endVisit();
    return connection;
  } catch (...) {
    endVisit();
    throw;
  }
}

void returnConnection(std::unique_ptr<Connection> connection) {
  if (!connection) return;
  {
    auto& connections = pool();
    const std::lock_guard lock(connections.mutex);
    if (connections.idle.size() < kMaximumIdleConnections) connections.idle.push_back(std::move(connection));
  }
  connection.reset();
  endVisit();
}

void dropConnection(std::unique_ptr<Connection> connection) {
  if (!connection) return;
  connection.reset();
  endVisit();
}

std::chrono::milliseconds busyTimeout() { return std::chrono::milliseconds(busyTimeoutMs.load()); }

void setBusyTimeout(std::chrono::milliseconds timeout) { busyTimeoutMs.store(timeout.count()); }

}  // namespace vornik::platform::security::internal
