// The keychain's SQLite file and a pool of connections to it. Internal to VornikPlatform.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "vornik/platform/security/OSStatus.h"

namespace vornik::platform::security::internal {

/// One open connection, used by one thread at a time.
class Connection {
 public:
  Connection(sqlite3* db, std::filesystem::path path, dev_t device, ino_t inode)
      : db_(db), path_(std::move(path)), device_(device), inode_(inode) {}
  ~Connection() { sqlite3_close_v2(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() const { return db_; }
  const std::filesystem::path& path() const { return path_; }
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  sqlite3* db_;
  std::filesystem::path path_;
  dev_t device_;
  ino_t inode_;
};

/// The keychain status for an SQLite result code.
OSStatus statusOfSqlite(int resultCode);

/// A connection to the keychain file of the current application container, creating the folder
/// and an empty keychain when there is none. Answers null and sets `status` when the file cannot
/// be used. A connection answered begins a use of the database, which returnConnection or
/// dropConnection ends: a fork() waits until no use is under way and holds new ones until it is
/// done, so that a child finds no lock of the keychain, or of SQLite, held by a thread it does
/// not have.
std::unique_ptr<Connection> takeConnection(OSStatus& status);

/// Why the calling thread's last keychain operation could not use the file (which path, and the
/// system's reason, or that the file is damaged); empty when it could. Each operation starts by
/// clearing it.
const std::string& storeFailure();
void setStoreFailure(std::string reason);
/// Records, for a failure of SQLite on `path`, what failed; answers the keychain status of `resultCode`.
OSStatus noteSqliteFailure(const std::filesystem::path& path, int resultCode);

/// Returns a healthy connection for reuse.
void returnConnection(std::unique_ptr<Connection> connection);
/// Closes a connection that saw an error.
void dropConnection(std::unique_ptr<Connection> connection);

std::chrono::milliseconds busyTimeout();
void setBusyTimeout(std::chrono::milliseconds timeout);

}  // namespace vornik::platform::security::internal
