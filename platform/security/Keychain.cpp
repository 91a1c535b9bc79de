/*
 * Implements the keychain's item operations over pooled SQLite connections. Each operation takes a
 * Lease, runs statements that append kMatch and fill its parameters with bindMatch, and makes
 * writes inside a WriteTransaction. Locals are destroyed in reverse order: statements are
 * finalized first, then an uncommitted transaction is rolled back, and only then does the
 * connection go back to the pool or get dropped. Reads decode rows with readRow and filter them by
 * enrolment epoch, lock state and prompt policy. They release the connection before showing at
 * most one prompt. Deletes and data replacements then truncate the write-ahead log.
 * SystemKeychainStore forwards the KeychainStore interface to these free functions.
 */
#include "vornik/platform/security/Keychain.h"

#include <cstdint>
#include <future>
#include <memory>
#include <utility>

#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/localauth/AuthenticationContext.h"
#include "vornik/platform/security/KeychainDatabase.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::platform::security {
namespace {

using internal::Connection;
using internal::statusOfSqlite;
using localauth::AuthenticationDevice;
using localauth::AuthenticationErrorCode;

// Columns of a stored item, as the reads select them.
constexpr const char kSelectColumns[] =
    "SELECT rowid, account, service, synchronizable, accessible, access_control_flags, enrolment_epoch, data, "
    "created_ms, modified_ms FROM items";

// Matches class, account, service and the synchronizable flag; ?2 and ?3 may be NULL (any).
constexpr const char kMatch[] =
    " WHERE item_class = ?1 AND (?2 IS NULL OR account = ?2) AND (?3 IS NULL OR service = ?3)"
    " AND (?4 < 0 OR synchronizable = ?4)";

// Owns one prepared statement. A preparation failure is kept in rc_ instead of being thrown, so
// each caller checks prepared() before it steps with get().
class Statement {
 public:
  // Length -1 makes SQLite read the SQL up to its terminating NUL.
  Statement(sqlite3* db, const std::string& sql) { rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr); }
  // When preparation failed, statement_ may be null, and finalizing a null statement is a no-op in
  // SQLite.
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  int prepared() const { return rc_; }
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  int rc_;
};

// A connection taken from the pool for one operation; it goes back unless the operation failed
// in a way that makes the connection suspect.
class Lease {
 public:
  // Every operation checks status() before touching db() or path().
  Lease() { connection_ = internal::takeConnection(status_); }
  // The destructor runs last in each operation, after the transaction has rolled back or
  // committed, so the connection is never pooled with a transaction open.
  ~Lease() {
    if (healthy_) {
      internal::returnConnection(std::move(connection_));
    } else {
      internal::dropConnection(std::move(connection_));
    }
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  OSStatus status() const { return status_; }
  sqlite3* db() const { return connection_->db(); }
  const std::filesystem::path& path() const { return connection_->path(); }
  /// The status of an SQLite failure; the connection is dropped after it.
  OSStatus fail(int resultCode) {
    healthy_ = false;
    return internal::noteSqliteFailure(connection_->path(), resultCode);
  }

 private:
  std::unique_ptr<Connection> connection_;
  OSStatus status_ = kStatusSuccess;
  // Cleared only by fail(), so a connection that returned an SQLite error is not reused.
  bool healthy_ = true;
};

// A write transaction that rolls back unless committed.
class WriteTransaction {
 public:
  // BEGIN IMMEDIATE takes the write lock at the start. A busy store therefore fails here, before
  // any read. It also means a check such as itemAdd's duplicate count and the write that follows
  // see the same rows.
  explicit WriteTransaction(Lease& lease) : lease_(lease) {
    rc_ = sqlite3_exec(lease.db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    open_ = rc_ == SQLITE_OK;
  }
  ~WriteTransaction() {
    // Rolls back only when BEGIN succeeded and no COMMIT succeeded, so an early return anywhere in
    // an operation undoes its changes.
    if (open_) sqlite3_exec(lease_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  int began() const { return rc_; }
  int commit() {
    const int rc = sqlite3_exec(lease_.db(), "COMMIT", nullptr, nullptr, nullptr);
    // If COMMIT fails, open_ stays true and the destructor rolls back.
    if (rc == SQLITE_OK) open_ = false;
    return rc;
  }

 private:
  Lease& lease_;
  int rc_;
  bool open_;
};

// A decoded row together with the enrolment epoch it was written under; the epoch stays out of
// ItemAttributes and is only compared with the device's current one.
struct StoredItem {
  ItemAttributes attributes;
  std::optional<std::uint64_t> enrolmentEpoch;
};

// Wall-clock milliseconds since 1970, the unit stored in created_ms and modified_ms and read back
// by fromMs.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A stored time in milliseconds since 1970, or nothing when the clock cannot represent it (its
// nanosecond ticks reach about the years 1677 to 2262): only a damaged file holds such a time.
std::optional<std::chrono::system_clock::time_point> fromMs(std::int64_t ms) {
  using Clock = std::chrono::system_clock;
  constexpr auto kLimit = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration::max()).count();
  // The bound is checked in both directions, so the cast below cannot overflow the clock's
  // duration.
  if (ms > kLimit || ms < -kLimit) return std::nullopt;
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(ms)));
}

// Accepts exactly 1 through 5, the contiguous values of Accessibility; any other stored value
// marks the row as damaged.
bool validAccessibility(std::int64_t value) {
  return value >= static_cast<std::int64_t>(Accessibility::WhenUnlocked) &&
         value <= static_cast<std::int64_t>(Accessibility::WhenPasscodeSetThisDeviceOnly);
}

// SQLITE_TRANSIENT makes SQLite copy the text, which is needed because callers such as itemAdd
// pass a temporary built by value_or("") that dies when the call returns.
int bindText(sqlite3_stmt* statement, int index, const std::optional<std::string>& text) {
  if (!text) return sqlite3_bind_null(statement, index);
  return sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
}

// Binds without a copy (SQLITE_STATIC): `bytes` outlives the statement's step, and no stray copy
// of a secret is left in freed memory.
int bindBlob(sqlite3_stmt* statement, int index, const Bytes& bytes) {
  // An empty vector may have no storage: bind a zero-length blob, never NULL.
  return bytes.empty() ? sqlite3_bind_zeroblob(statement, index, 0)
                       : sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()),
                                           SQLITE_STATIC);
}

// Writes the write-ahead log back into the database and empties it, so that the values a delete
// or a replacement just removed (zeroed in the database by secure_delete) leave no copy in the log.
// Best effort: a reader of another process may hold the log, and the next change tries again.
// The connection's own statements must not hold a read of the log (a stepped query does until reset).
void truncateLog(sqlite3* db) {
  for (sqlite3_stmt* statement = sqlite3_next_stmt(db, nullptr); statement != nullptr;
       statement = sqlite3_next_stmt(db, statement)) {
    sqlite3_reset(statement);
  }
  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

// Binds ?1..?4 of kMatch.
int bindMatch(sqlite3_stmt* statement, const ItemQuery& query) {
  // An absent synchronizable attribute means No, as for a new item, so a query without it never
  // sees synchronizable items.
  const auto synchronizable = query.synchronizable.value_or(Synchronizable::No);
  int rc = sqlite3_bind_int(statement, 1, static_cast<int>(query.itemClass));
  if (rc == SQLITE_OK) rc = bindText(statement, 2, query.account);
  if (rc == SQLITE_OK) rc = bindText(statement, 3, query.service);
  if (rc == SQLITE_OK) {
    // Any binds -1, which kMatch's "?4 < 0" treats as both states; Yes binds 1 and No binds 0.
    rc = sqlite3_bind_int(statement, 4, synchronizable == Synchronizable::Any ? -1 : synchronizable == Synchronizable::Yes ? 1 : 0);
  }
  return rc;
}

// A NULL column gives an empty string. The text is fetched before its byte count, as SQLite
// requires, and the length comes from that count, so embedded NUL bytes survive.
std::string columnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// Reads one row of kSelectColumns; false when the row holds values this keychain never writes.
bool readRow(sqlite3_stmt* statement, ItemClass itemClass, StoredItem& item) {
  auto& attributes = item.attributes;
  attributes.itemClass = itemClass;
  attributes.account = columnText(statement, 1);
  attributes.service = columnText(statement, 2);
  // Any non-zero stored value counts as synchronizable.
  attributes.synchronizable = sqlite3_column_int64(statement, 3) != 0;
  const std::int64_t accessible = sqlite3_column_int64(statement, 4);
  if (!validAccessibility(accessible)) return false;
  attributes.accessible = static_cast<Accessibility>(accessible);
  // A NULL column means the item has no access control.
  if (sqlite3_column_type(statement, 5) != SQLITE_NULL) {
    std::optional<Error> ignored;
    const std::int64_t flags = sqlite3_column_int64(statement, 5);
    // Range-checked before narrowing to 32 bits. createAccessControl then applies the same rules
    // as at write time, so unknown bits or several flags mark the row as damaged.
    if (flags < 0 || flags > UINT32_MAX) return false;
    attributes.accessControl =
        createAccessControl(attributes.accessible, static_cast<AccessControlFlags>(flags), &ignored);
    if (!attributes.accessControl) return false;
  }
  if (sqlite3_column_type(statement, 6) != SQLITE_NULL) {
    // The epoch was bound as a signed 64-bit value at write time; casting it back restores the
    // same bit pattern for the comparison with the device's epoch.
    item.enrolmentEpoch = static_cast<std::uint64_t>(sqlite3_column_int64(statement, 6));
  }
  // Only a blob or NULL is accepted as data; text or a number means the row was not written by
  // this keychain.
  if (sqlite3_column_type(statement, 7) != SQLITE_BLOB && sqlite3_column_type(statement, 7) != SQLITE_NULL) {
    return false;
  }
  // A NULL or zero-length blob gives a null pointer and 0 bytes, so the range is empty and the
  // item reads as empty data.
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, 7));
  attributes.valueData = Bytes(data, data + sqlite3_column_bytes(statement, 7));
  const auto created = fromMs(sqlite3_column_int64(statement, 8));
  const auto modified = fromMs(sqlite3_column_int64(statement, 9));
  if (!created || !modified) return false;
  attributes.creationDate = *created;
  attributes.modificationDate = *modified;
  return true;
}

// Only kAccessControlBiometryCurrentSet ties an item to an enrolment epoch.
bool boundToEnrolment(const std::optional<AccessControl>& accessControl) {
  return accessControl && (accessControl->flags & kAccessControlBiometryCurrentSet) != 0;
}

// Whether the protection of a new or changed item can be used on `device` now.
OSStatus checkProtection(Accessibility protection, const AuthenticationDevice& device) {
  // The passcode check comes first, so a device without a passcode answers kStatusAuthFailed even
  // while it is locked.
  if (protection == Accessibility::WhenPasscodeSetThisDeviceOnly && !device.isPasscodeSet()) return kStatusAuthFailed;
  if (requiresUnlockedDevice(protection) && device.isLocked()) return kStatusInteractionNotAllowed;
  return kStatusSuccess;
}

// Shows one prompt for `accessControl` and waits for the answer.
OSStatus authenticate(const std::shared_ptr<AuthenticationDevice>& device, const AccessControl& accessControl,
                      const std::optional<std::string>& prompt) {
  // Either biometry flag selects the biometric-only policy; UserPresence and DevicePasscode use
  // the general device-owner policy.
  const auto policy = accessControl.requiresBiometry() ? localauth::Policy::DeviceOwnerAuthenticationWithBiometrics
                                                       : localauth::Policy::DeviceOwnerAuthentication;
  localauth::AuthenticationContext context(device);
  // The promise is shared with the callback, which may run on another thread; future.get() blocks
  // the calling thread until the callback sets it.
  auto answer = std::make_shared<std::promise<std::optional<Error>>>();
  auto future = answer->get_future();
  context.evaluatePolicy(policy, prompt.value_or("Access a protected keychain item"),
                         [answer](bool success, std::optional<Error> error) {
                           answer->set_value(success ? std::nullopt : std::move(error));
                         });
  const auto error = future.get();
  if (!error) return kStatusSuccess;
  // The three cancel codes become kStatusUserCanceled; every other code, including ones not listed
  // here, becomes kStatusAuthFailed.
  switch (static_cast<AuthenticationErrorCode>(error->code())) {
    case AuthenticationErrorCode::UserCancel:
    case AuthenticationErrorCode::SystemCancel:
    case AuthenticationErrorCode::AppCancel:
      return kStatusUserCanceled;
    default:
      return kStatusAuthFailed;
  }
}

}  // namespace

OSStatus itemAdd(const ItemQuery& attributes) {
  // Validated before any device or store access, so bad arguments cost nothing.
  if (attributes.synchronizable == Synchronizable::Any || (attributes.accessible && attributes.accessControl)) {
    return kStatusParam;
  }
  const auto device = localauth::currentAuthenticationDevice();
  // An access control carries its own protection; otherwise the given accessibility is used, or
  // WhenUnlocked by default.
  const Accessibility protection = attributes.accessControl ? attributes.accessControl->protection
                                                            : attributes.accessible.value_or(Accessibility::WhenUnlocked);
  // The duplicate check uses the values the insert will write: "" for an absent account or service
  // and No for an absent flag. kMatch's NULL-means-any rule would otherwise turn an absent account
  // into a match on every account.
  auto key = attributes;
  key.account = attributes.account.value_or("");
  key.service = attributes.service.value_or("");
  key.synchronizable = attributes.synchronizable.value_or(Synchronizable::No);

  Lease lease;
  if (lease.status() != kStatusSuccess) return lease.status();
  WriteTransaction transaction(lease);
  if (transaction.began() != SQLITE_OK) return lease.fail(transaction.began());
  // An existing item answers duplicate whatever the state of the device, as the platform does.
  Statement existing(lease.db(), std::string("SELECT count(*) FROM items") + kMatch);
  if (existing.prepared() != SQLITE_OK) return lease.fail(existing.prepared());
  if (const int rc = bindMatch(existing.get(), key); rc != SQLITE_OK) return lease.fail(rc);
  if (const int rc = sqlite3_step(existing.get()); rc != SQLITE_ROW) return lease.fail(rc);
  if (sqlite3_column_int64(existing.get(), 0) > 0) return kStatusDuplicateItem;
  // Returning here leaves the transaction uncommitted, so its destructor rolls it back.
  if (const auto status = checkProtection(protection, *device); status != kStatusSuccess) return status;

  Statement insert(lease.db(),
                   "INSERT INTO items(item_class, account, service, synchronizable, accessible, access_control_flags,"
                   " enrolment_epoch, data, created_ms, modified_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)");
  if (insert.prepared() != SQLITE_OK) return lease.fail(insert.prepared());
  auto* statement = insert.get();
  sqlite3_bind_int(statement, 1, static_cast<int>(attributes.itemClass));
  bindText(statement, 2, attributes.account.value_or(""));
  bindText(statement, 3, attributes.service.value_or(""));
  sqlite3_bind_int(statement, 4, attributes.synchronizable == Synchronizable::Yes ? 1 : 0);
  sqlite3_bind_int(statement, 5, static_cast<int>(protection));
  // Parameters that are never bound are NULL in SQLite, so an item without access control stores
  // NULL flags and NULL epoch, which readRow reads back as no access control.
  if (attributes.accessControl) sqlite3_bind_int64(statement, 6, attributes.accessControl->flags);
  if (boundToEnrolment(attributes.accessControl)) {
    sqlite3_bind_int64(statement, 7, static_cast<std::int64_t>(device->biometryEnrolmentEpoch()));
  }
  // Absent data is stored as a zero-length blob rather than NULL, and reads back as empty Bytes.
  static const NoDestructor<Bytes> kNoData;
  bindBlob(statement, 8, attributes.valueData ? *attributes.valueData : *kNoData);
  sqlite3_bind_int64(statement, 9, nowMs());
  const int rc = sqlite3_step(statement);
  // A constraint failure on insert is answered as a duplicate item.
  if (rc == SQLITE_CONSTRAINT) return kStatusDuplicateItem;
  if (rc != SQLITE_DONE) return lease.fail(rc);
  const int committed = transaction.commit();
  return committed == SQLITE_OK ? kStatusSuccess : lease.fail(committed);
}

OSStatus itemCopyMatching(const ItemQuery& query, ItemResult* result) {
  const auto device = localauth::currentAuthenticationDevice();
  std::vector<StoredItem> found;
  {
    Lease lease;
    if (lease.status() != kStatusSuccess) return lease.status();
    // Rowid order makes results oldest first, and it decides which item MatchLimit::One returns.
    Statement select(lease.db(), std::string(kSelectColumns) + kMatch + " ORDER BY rowid");
    if (select.prepared() != SQLITE_OK) return lease.fail(select.prepared());
    if (const int rc = bindMatch(select.get(), query); rc != SQLITE_OK) return lease.fail(rc);
    // Epoch and lock state are read once, so every row is judged against the same device state.
    const std::uint64_t epoch = device->biometryEnrolmentEpoch();
    const bool locked = device->isLocked();
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
      StoredItem item;
      // One undecodable matching row fails the whole read, even if other rows are fine.
      if (!readRow(select.get(), query.itemClass, item)) {
        internal::setStoreFailure("The keychain file " + lease.path().string() + " holds an item that cannot be read");
        return kStatusDecode;
      }
      const auto& accessControl = item.attributes.accessControl;
      // An item bound to another enrolment is gone for good, as if it did not exist.
      const bool skipped =
          (boundToEnrolment(accessControl) && item.enrolmentEpoch != epoch) ||
          (accessControl && accessControl->requiresAuthentication() && query.authenticationUI == AuthenticationUI::Skip);
      // Skipped items are tested first, so an item left out never causes
      // kStatusInteractionNotAllowed. Any other item that needs an unlocked device on a locked
      // device fails the whole read, even when other items matched.
      if (skipped || (locked && requiresUnlockedDevice(item.attributes.accessible))) {
        if (skipped) continue;
        return kStatusInteractionNotAllowed;
      }
      found.push_back(std::move(item));
      if (query.matchLimit == MatchLimit::One) break;
    }
    // A break leaves rc at SQLITE_ROW, which counts as success here.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return lease.fail(rc);
  }
  if (found.empty()) return kStatusItemNotFound;

  // One prompt, outside any database lock, for all the items that need it.
  for (const auto& item : found) {
    const auto& accessControl = item.attributes.accessControl;
    if (accessControl && accessControl->requiresAuthentication()) {
      if (const auto status = authenticate(device, *accessControl, query.operationPrompt); status != kStatusSuccess) {
        return status;
      }
      break;
    }
  }

  // A null result still needs the prompt to succeed before success is answered.
  if (result == nullptr) return kStatusSuccess;
  if (!query.returnData) {
    // Data that was not asked for is dropped, so attribute results carry no secret bytes.
    for (auto& item : found) item.attributes.valueData.reset();
  }
  if (!query.returnData && !query.returnAttributes) {
    *result = std::monostate{};
  } else if (!query.returnAttributes) {
    if (query.matchLimit == MatchLimit::One) {
      *result = std::move(*found.front().attributes.valueData);
    } else {
      std::vector<Bytes> all;
      for (auto& item : found) all.push_back(std::move(*item.attributes.valueData));
      *result = std::move(all);
    }
  } else {
    if (query.matchLimit == MatchLimit::One) {
      *result = std::move(found.front().attributes);
    } else {
      std::vector<ItemAttributes> all;
      for (auto& item : found) all.push_back(std::move(item.attributes));
      *result = std::move(all);
    }
  }
  return kStatusSuccess;
}

OSStatus itemUpdate(const ItemQuery& query, const ItemUpdate& update) {
  // An update must change something, and it may not set both kinds of protection.
  if ((!update.valueData && !update.accessible && !update.accessControl) || (update.accessible && update.accessControl)) {
    return kStatusParam;
  }
  const auto device = localauth::currentAuthenticationDevice();
  // The new protection comes from the access control, else from the accessibility, else there is
  // none and it stays unchanged.
  std::optional<Accessibility> protection =
      update.accessControl ? std::optional(update.accessControl->protection) : update.accessible;
  // Checked before the store is opened, so an unusable protection never takes the write lock.
  if (protection) {
    if (const auto status = checkProtection(*protection, *device); status != kStatusSuccess) return status;
  }

  Lease lease;
  if (lease.status() != kStatusSuccess) return lease.status();
  WriteTransaction transaction(lease);
  if (transaction.began() != SQLITE_OK) return lease.fail(transaction.began());

  // Items that need an unlocked device cannot be changed while it is locked.
  Statement select(lease.db(), std::string("SELECT count(*), coalesce(sum(accessible IN (") +
                                   std::to_string(static_cast<int>(Accessibility::WhenUnlocked)) + "," +
                                   std::to_string(static_cast<int>(Accessibility::WhenUnlockedThisDeviceOnly)) + "," +
                                   std::to_string(static_cast<int>(Accessibility::WhenPasscodeSetThisDeviceOnly)) +
                                   ")), 0) FROM items" + kMatch);
  if (select.prepared() != SQLITE_OK) return lease.fail(select.prepared());
  if (const int rc = bindMatch(select.get(), query); rc != SQLITE_OK) return lease.fail(rc);
  if (const int rc = sqlite3_step(select.get()); rc != SQLITE_ROW) return lease.fail(rc);
  const std::int64_t matched = sqlite3_column_int64(select.get(), 0);
  const std::int64_t needUnlock = sqlite3_column_int64(select.get(), 1);
  if (matched == 0) return kStatusItemNotFound;
  if (needUnlock > 0 && device->isLocked()) return kStatusInteractionNotAllowed;

  // The new parameters are numbered from ?5 upward, so kMatch's ?1 to ?4 and bindMatch apply
  // unchanged.
  std::string sql = "UPDATE items SET modified_ms = ?5";
  if (update.valueData) sql += ", data = ?6";
  // A protection change always rewrites flags and epoch. Any left unbound become NULL, so a new
  // accessibility clears the access control and a non-CurrentSet control clears the epoch.
  if (protection) sql += ", accessible = ?7, access_control_flags = ?8, enrolment_epoch = ?9";
  sql += kMatch;
  Statement change(lease.db(), sql);
  if (change.prepared() != SQLITE_OK) return lease.fail(change.prepared());
  auto* statement = change.get();
  if (const int rc = bindMatch(statement, query); rc != SQLITE_OK) return lease.fail(rc);
  sqlite3_bind_int64(statement, 5, nowMs());
  if (update.valueData) bindBlob(statement, 6, *update.valueData);
  if (protection) {
    sqlite3_bind_int(statement, 7, static_cast<int>(*protection));
    if (update.accessControl) sqlite3_bind_int64(statement, 8, update.accessControl->flags);
    if (boundToEnrolment(update.accessControl)) {
      sqlite3_bind_int64(statement, 9, static_cast<std::int64_t>(device->biometryEnrolmentEpoch()));
    }
  }
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_CONSTRAINT) return kStatusDuplicateItem;
  if (rc != SQLITE_DONE) return lease.fail(rc);
  const int committed = transaction.commit();
  if (committed != SQLITE_OK) return lease.fail(committed);
  // The log is truncated only after a commit that replaced data, because only then did old secret
  // bytes leave a copy in it.
  if (update.valueData) truncateLog(lease.db());
  return kStatusSuccess;
}

// A delete checks neither the device nor access controls; it removes matching items whatever their
// protection.
OSStatus itemDelete(const ItemQuery& query) {
  Lease lease;
  if (lease.status() != kStatusSuccess) return lease.status();
  WriteTransaction transaction(lease);
  if (transaction.began() != SQLITE_OK) return lease.fail(transaction.began());
  Statement remove(lease.db(), std::string("DELETE FROM items") + kMatch);
  if (remove.prepared() != SQLITE_OK) return lease.fail(remove.prepared());
  if (const int rc = bindMatch(remove.get(), query); rc != SQLITE_OK) return lease.fail(rc);
  if (const int rc = sqlite3_step(remove.get()); rc != SQLITE_DONE) return lease.fail(rc);
  // Returning here rolls back an empty transaction through the destructor.
  if (sqlite3_changes(lease.db()) == 0) return kStatusItemNotFound;
  const int committed = transaction.commit();
  if (committed != SQLITE_OK) return lease.fail(committed);
  truncateLog(lease.db());
  return kStatusSuccess;
}

namespace {

// The shared implementation behind KeychainStore::system(); it holds no state of its own.
class SystemKeychainStore final : public KeychainStore {
 public:
  OSStatus itemAdd(const ItemQuery& attributes) override { return security::itemAdd(attributes); }
  OSStatus itemCopyMatching(const ItemQuery& query, ItemResult* result) override {
    return security::itemCopyMatching(query, result);
  }
  OSStatus itemUpdate(const ItemQuery& query, const ItemUpdate& update) override {
    return security::itemUpdate(query, update);
  }
  OSStatus itemDelete(const ItemQuery& query) override { return security::itemDelete(query); }
  // Reports the reason recorded by the internal store layer, including the one readRow's callers
  // set for damaged rows.
  std::string failureReason() const override { return internal::storeFailure(); }
};

}  // namespace

// The base default: no reason known.
std::string KeychainStore::failureReason() const { return {}; }

KeychainStore::~KeychainStore() = default;

std::shared_ptr<KeychainStore> KeychainStore::system() {
  // A function-local static, so it is built once on the first call, and C++ makes that
  // initialization thread-safe.
  static const NoDestructor<std::shared_ptr<KeychainStore>> instance(std::make_shared<SystemKeychainStore>());
  return *instance;
}

std::filesystem::path keychainDatabasePath() {
  // Every call recomputes the path from the current application container.
  return applicationContainer() / "Library" / "Keychains" / "keychain.db";
}

// Forwards to the internal pool's busy timeout, which decides when a waiting write gives up.
void setKeychainBusyTimeoutForTesting(std::chrono::milliseconds timeout) { internal::setBusyTimeout(timeout); }

}  // namespace vornik::platform::security
