/*
 * Exercises the keychain's public item calls, each test against its own temporary application
 * container and with a simulated biometry device installed for the test's lifetime. The tests
 * cover the add, read, update and delete cycle, how queries match, parameter checks, and biometric
 * and lock-state protection. They also cover the store on disk: its permissions, its WAL journal,
 * and how foreign, damaged, truncated, unopenable or busy files are answered. RawDatabase reaches
 * the SQLite file directly to plant or inspect content the keychain would never write, and
 * TearDown undoes any change a test made to the container or the busy timeout.
 */
#include "vornik/platform/security/Keychain.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/testing/SimulatedBiometryDevice.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::platform::security {
namespace {

using namespace std::chrono_literals;
using testing::SimulatedBiometryDevice;

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

ItemUpdate newData(const std::string& text) {
  ItemUpdate update;
  update.valueData = bytes(text);
  return update;
}

// Reads the whole file as bytes. A missing file yields an empty string, since the stream fails and
// no characters are read.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Parent folders are created with the process's default permissions, so the keychain later finds
// the folder already there. Existing content is truncated.
void writeFile(const std::filesystem::path& path, const std::string& contents) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

// A raw SQLite connection for planting and inspecting files behind the keychain's back.
class RawDatabase {
 public:
  // Opens with SQLite's default flags, which create the file when it does not exist.
  explicit RawDatabase(const std::filesystem::path& path) { sqlite3_open(path.c_str(), &db_); }
  ~RawDatabase() { sqlite3_close(db_); }
  int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
  // Answers the first column of the first row as text, or an empty string when the statement
  // fails, answers no row or answers NULL.
  std::string text(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      if (const auto* text = sqlite3_column_text(statement, 0)) value = reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(statement);
    return value;
  }

 private:
  sqlite3* db_ = nullptr;
};

class KeychainTest : public ::testing::Test {
 protected:
  // Connections left in the pool from an earlier container are not reused, since a pooled
  // connection is handed out only when its path, device and inode match the current file.
  void SetUp() override { setApplicationContainerForTesting(container_.path()); }
  void TearDown() override {
    setApplicationContainerForTesting({});
    // Restores 5000 ms, so that a lower timeout set by one test does not carry into later ones.
    setKeychainBusyTimeoutForTesting(5000ms);
  }

  static ItemQuery named(const std::string& name) {
    ItemQuery query;
    query.account = name;
    query.service = name;
    return query;
  }
  static ItemQuery reading(const std::string& name, AuthenticationUI ui = AuthenticationUI::Allow) {
    auto query = named(name);
    query.returnData = true;
    query.authenticationUI = ui;
    return query;
  }
  static ItemQuery withData(const std::string& name, const std::string& data) {
    auto query = named(name);
    query.valueData = bytes(data);
    return query;
  }
  // The data is guarded by biometry of the current enrolment and may be stored only while a
  // passcode is set.
  static ItemQuery protectedItem(const std::string& name, const std::string& data) {
    auto query = named(name);
    query.valueData = bytes(data);
    query.accessControl =
        createAccessControl(Accessibility::WhenPasscodeSetThisDeviceOnly, kAccessControlBiometryCurrentSet, nullptr);
    return query;
  }
  // Status and data of a read.
  static std::pair<OSStatus, std::optional<std::string>> read(const ItemQuery& query) {
    ItemResult result;
    const auto status = itemCopyMatching(query, &result);
    // Data is present only when the result holds Bytes; attribute, list or empty results answer
    // nullopt.
    if (const auto* data = std::get_if<Bytes>(&result)) return {status, std::string(data->begin(), data->end())};
    return {status, std::nullopt};
  }

  vornik::testing::TemporaryFolder container_;
  std::shared_ptr<SimulatedBiometryDevice> device_ = std::make_shared<SimulatedBiometryDevice>();
  vornik::testing::ScopedAuthenticationDevice installed_{device_};
};

TEST_F(KeychainTest, ItemLifecycle) {
  EXPECT_EQ(read(reading("key")).first, kStatusItemNotFound);
  EXPECT_EQ(itemAdd(withData("key", "one")), kStatusSuccess);
  EXPECT_EQ(read(reading("key")), std::pair(kStatusSuccess, std::optional<std::string>("one")));
  EXPECT_EQ(itemAdd(withData("key", "two")), kStatusDuplicateItem);

  EXPECT_EQ(itemUpdate(named("key"), newData("three")), kStatusSuccess);
  EXPECT_EQ(read(reading("key")).second, "three");
  // Updating a name that was never added answers not found rather than creating it.
  EXPECT_EQ(itemUpdate(named("other"), newData("x")), kStatusItemNotFound);

  EXPECT_EQ(itemDelete(named("key")), kStatusSuccess);
  // The second delete finds nothing, so deleting a missing item is reported, not ignored.
  EXPECT_EQ(itemDelete(named("key")), kStatusItemNotFound);
  EXPECT_EQ(read(reading("key")).first, kStatusItemNotFound);
  // An item without data holds empty data.
  EXPECT_EQ(itemAdd(named("bare")), kStatusSuccess);
  EXPECT_EQ(read(reading("bare")).second, "");
}

TEST_F(KeychainTest, StoreIsPrivateAndUsesWriteAheadLog) {
  ASSERT_EQ(itemAdd(withData("key", "value")), kStatusSuccess);
  const auto path = keychainDatabasePath();
  EXPECT_EQ(path, container_.path() / "Library" / "Keychains" / "keychain.db");
  struct stat file {};
  struct stat folder {};
  ASSERT_EQ(::stat(path.c_str(), &file), 0);
  ASSERT_EQ(::stat(path.parent_path().c_str(), &folder), 0);
  // The folder is created 0700 and the file 0600 before SQLite opens the path, and fchmod sets
  // 0600 on the new file whatever the process's umask.
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  // The first connection switches the file to WAL once its schema has been checked; this raw
  // connection reads the mode stored in the file.
  EXPECT_EQ(RawDatabase(path).text("PRAGMA journal_mode"), "wal");
}

TEST_F(KeychainTest, QueriesMatchAsThePlatformDoes) {
  auto synced = withData("shared", "synced");
  synced.synchronizable = Synchronizable::Yes;
  ASSERT_EQ(itemAdd(synced), kStatusSuccess);
  // Same account and service but another synchronizable flag: a different item.
  ASSERT_EQ(itemAdd(withData("shared", "local")), kStatusSuccess);
  auto other = withData("ignored", "elsewhere");
  other.account = "shared";
  // This item has the same account but another service.
  ASSERT_EQ(itemAdd(other), kStatusSuccess);

  EXPECT_EQ(read(reading("shared")).second, "local");  // no flag given: non-synchronizable only
  auto any = reading("shared");
  any.synchronizable = Synchronizable::Any;
  any.matchLimit = MatchLimit::All;
  ItemResult result;
  ASSERT_EQ(itemCopyMatching(any, &result), kStatusSuccess);
  // Any lifts the synchronizable filter, so both "shared" items answer their data; the "ignored"
  // service is left out.
  EXPECT_EQ(std::get<std::vector<Bytes>>(result), (std::vector<Bytes>{bytes("synced"), bytes("local")}));

  ItemQuery byAccount;
  // With only an account given, both services stored under it match.
  byAccount.account = "shared";
  byAccount.matchLimit = MatchLimit::All;
  byAccount.returnAttributes = true;
  ASSERT_EQ(itemCopyMatching(byAccount, &result), kStatusSuccess);
  const auto& items = std::get<std::vector<ItemAttributes>>(result);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].service, "shared");
  EXPECT_EQ(items[1].service, "ignored");
  EXPECT_FALSE(items[0].valueData.has_value());  // attributes only, no data asked for
  EXPECT_EQ(items[0].accessible, Accessibility::WhenUnlocked);

  auto both = reading("shared");
  both.returnAttributes = true;
  ASSERT_EQ(itemCopyMatching(both, &result), kStatusSuccess);
  EXPECT_EQ(std::get<ItemAttributes>(result).valueData, bytes("local"));
  EXPECT_FALSE(std::get<ItemAttributes>(result).synchronizable);

  // Neither data nor attributes: an existence check that answers nothing.
  result = bytes("untouched");
  EXPECT_EQ(itemCopyMatching(named("shared"), &result), kStatusSuccess);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(result));
  EXPECT_EQ(itemCopyMatching(named("shared"), nullptr), kStatusSuccess);
}

TEST_F(KeychainTest, InvalidRequestsAnswerParam) {
  auto anySync = withData("a", "x");
  anySync.synchronizable = Synchronizable::Any;  // a new item is either synchronizable or not
  auto both = withData("b", "x");
  both.accessible = Accessibility::WhenUnlocked;
  // Setting both a plain accessibility and an access control on one item is refused.
  both.accessControl = AccessControl{Accessibility::WhenUnlocked, 0};  // two protections at once
  EXPECT_EQ(itemAdd(anySync), kStatusParam);
  EXPECT_EQ(itemAdd(both), kStatusParam);
  ASSERT_EQ(itemAdd(withData("c", "x")), kStatusSuccess);
  EXPECT_EQ(itemUpdate(named("c"), ItemUpdate{}), kStatusParam);  // nothing to change
  EXPECT_EQ(itemUpdate(named("c"), [] {
              ItemUpdate update;
              update.accessible = Accessibility::WhenUnlocked;
              update.accessControl = AccessControl{Accessibility::WhenUnlocked, 0};
              return update;
            }()),
            kStatusParam);

  std::optional<Error> error;
  // A flag bit the function rejects answers no value and fills `error` with the OSStatus domain
  // and kStatusParam.
  EXPECT_FALSE(createAccessControl(Accessibility::WhenUnlocked, 1u << 20, &error).has_value());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->domain(), kOSStatusErrorDomain);
  EXPECT_EQ(error->code(), kStatusParam);
  EXPECT_FALSE(createAccessControl(Accessibility::WhenUnlocked, kAccessControlBiometryAny | kAccessControlDevicePasscode,
                                   nullptr));
  // A valid pair answers its flags; 8 is the value this test expects for
  // kAccessControlBiometryCurrentSet.
  EXPECT_EQ(createAccessControl(Accessibility::WhenPasscodeSetThisDeviceOnly, kAccessControlBiometryCurrentSet, nullptr)
                ->flags,
            8u);
}

TEST_F(KeychainTest, BiometryProtectedItemNeedsPasscodeAndPrompt) {
  // Without a passcode, storing a biometry-protected item fails authentication.
  device_->setPasscodeSet(false);
  EXPECT_EQ(itemAdd(protectedItem("bio", "secret")), kStatusAuthFailed);
  device_->setPasscodeSet(true);
  ASSERT_EQ(itemAdd(protectedItem("bio", "secret")), kStatusSuccess);

  // A read that may not prompt does not see the item, and shows nothing.
  EXPECT_EQ(read(reading("bio", AuthenticationUI::Skip)).first, kStatusItemNotFound);
  EXPECT_EQ(device_->promptCount(), 0);

  auto query = reading("bio");
  query.operationPrompt = "Unlock your key";
  EXPECT_EQ(read(query), std::pair(kStatusSuccess, std::optional<std::string>("secret")));
  EXPECT_EQ(device_->promptCount(), 1);
  EXPECT_EQ(device_->lastPrompt()->reason, "Unlock your key");

  struct Case {
    const char* name;
    SimulatedBiometryDevice::Answer answer;
    OSStatus status;
  };
  const Case refusals[] = {{"refused", SimulatedBiometryDevice::Answer::Refuse, kStatusAuthFailed},
                           {"cancelled", SimulatedBiometryDevice::Answer::Cancel, kStatusUserCanceled}};
  // A refused or cancelled prompt answers its own status and no data.
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    device_->setAnswer(c.answer);
    EXPECT_EQ(read(reading("bio")), std::pair(c.status, std::optional<std::string>()));
  }
  device_->setAnswer(SimulatedBiometryDevice::Answer::Approve);
  // With no enrolment left, the item is treated as gone: not found, not an authentication error.
  device_->setEnrolled(false);
  EXPECT_EQ(read(reading("bio")).first, kStatusItemNotFound);  // enrolment changed
}

TEST_F(KeychainTest, EnrolmentChangeMakesCurrentSetItemsUnreadable) {
  ASSERT_EQ(itemAdd(protectedItem("bio", "secret")), kStatusSuccess);
  const int prompts = device_->promptCount();
  // After the enrolment changes, the stored item no longer matches, and the read answers not found
  // without prompting.
  device_->changeEnrolment();
  EXPECT_EQ(read(reading("bio")).first, kStatusItemNotFound);
  EXPECT_EQ(device_->promptCount(), prompts);  // no prompt for an item that is gone
  // The stale item still occupies its name: adding answers duplicate, updating rebinds it.
  EXPECT_EQ(itemAdd(protectedItem("bio", "new")), kStatusDuplicateItem);
  const auto again = protectedItem("bio", "new");
  // Giving the stale item a new access control through an update binds it to the current enrolment
  // again, so it reads back.
  ASSERT_EQ(itemUpdate(named("bio"), [&again] {
              ItemUpdate update;
              update.valueData = again.valueData;
              update.accessControl = again.accessControl;
              return update;
            }()),
            kStatusSuccess);
  EXPECT_EQ(read(reading("bio")).second, "new");
  // Deleting needs no prompt.
  const int before = device_->promptCount();
  EXPECT_EQ(itemDelete(named("bio")), kStatusSuccess);
  EXPECT_EQ(device_->promptCount(), before);
}

TEST_F(KeychainTest, LockedDeviceRefusesItemsThatNeedItUnlocked) {
  ASSERT_EQ(itemAdd(withData("unlocked", "a")), kStatusSuccess);
  auto afterFirstUnlock = withData("always", "b");
  afterFirstUnlock.accessible = Accessibility::AfterFirstUnlockThisDeviceOnly;
  ASSERT_EQ(itemAdd(afterFirstUnlock), kStatusSuccess);

  // While locked, the default WhenUnlocked item cannot be read, and neither an add nor an update
  // goes through; the AfterFirstUnlock item stays readable.
  device_->setLocked(true);
  EXPECT_EQ(read(reading("unlocked")).first, kStatusInteractionNotAllowed);
  EXPECT_EQ(read(reading("always")).second, "b");
  EXPECT_EQ(itemAdd(withData("new", "c")), kStatusInteractionNotAllowed);
  EXPECT_EQ(itemUpdate(named("unlocked"), newData("d")), kStatusInteractionNotAllowed);
  device_->setLocked(false);
  EXPECT_EQ(read(reading("unlocked")).second, "a");
}

// Files in place of the keychain that are not a keychain are answered with errors and left as
// they are.
TEST_F(KeychainTest, ForeignOrDamagedFilesAreNeverChanged) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> plant;
  };
  const Case cases[] = {
      {"random bytes", [](const auto& path) { writeFile(path, std::string(5000, '\x5a')); }},
      {"text file", [](const auto& path) { writeFile(path, "not a database\n"); }},
      {"another application's database",
       [](const auto& path) {
         std::filesystem::create_directories(path.parent_path());
         // This file has application_id 0 but one table, so initialise counts one object, finds
         // that the id is not the keychain's, answers decode and rolls back without writing.
         RawDatabase(path).exec("CREATE TABLE people(name TEXT); INSERT INTO people VALUES('ann');");
       }},
      {"a keychain of a later version",
       [](const auto& path) {
         std::filesystem::create_directories(path.parent_path());
         // The user_version 2 here differs from the schema version the keychain checks, so the
         // file is answered as decode.
         RawDatabase(path).exec("PRAGMA application_id=1447772977; PRAGMA user_version=2; CREATE TABLE items(x);");
       }},
      {"a keychain with an extra trigger",
       [](const auto& path) {
         {
           // A genuine keychain is made in another container, copied into place, and then given a
           // trigger.
           vornik::testing::TemporaryFolder other;
           setApplicationContainerForTesting(other.path());
           ASSERT_EQ(itemAdd(withData("k", "v")), kStatusSuccess);
           // A TRUNCATE checkpoint moves the WAL's content into the main file, so that reading the
           // file alone captures the item.
           RawDatabase(keychainDatabasePath()).exec("PRAGMA wal_checkpoint(TRUNCATE)");
           const auto contents = readFile(keychainDatabasePath());
           // The path's third parent is the case's container
           // (container/Library/Keychains/keychain.db), so the keychain is pointed back at it
           // before the copy is written.
           setApplicationContainerForTesting(path.parent_path().parent_path().parent_path());
           writeFile(path, contents);
         }
         // The trigger makes a third schema object, while checkSchema allows exactly the items
         // table and its unique index, so the file is refused.
         RawDatabase(path).exec("CREATE TRIGGER t AFTER INSERT ON items BEGIN DELETE FROM items; END;");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vornik::testing::TemporaryFolder container;
    setApplicationContainerForTesting(container.path());
    const auto path = keychainDatabasePath();
    c.plant(path);
    const auto before = readFile(path);
    // Every call reopens the file and meets the same check, so all four calls answer decode.
    EXPECT_EQ(itemAdd(withData("k", "v")), kStatusDecode);
    EXPECT_EQ(read(reading("k")).first, kStatusDecode);
    EXPECT_EQ(itemUpdate(named("k"), newData("w")), kStatusDecode);
    EXPECT_EQ(itemDelete(named("k")), kStatusDecode);
    // Unchanged bytes show that the failed opening wrote nothing, not even the switch to WAL,
    // which comes only after the schema check passes.
    EXPECT_EQ(readFile(path), before);
  }
}

TEST_F(KeychainTest, TruncatedKeychainGivesErrorsOrMisses) {
  // 200 items of 300 bytes each make the file larger than 8192 bytes, so that cutting it in half
  // still loses rows.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(itemAdd(withData("item" + std::to_string(i), std::string(300, 'x'))), kStatusSuccess);
  RawDatabase(keychainDatabasePath()).exec("PRAGMA wal_checkpoint(TRUNCATE)");
  const auto full = readFile(keychainDatabasePath());
  ASSERT_GT(full.size(), 8192u);
  // The cuts fall inside SQLite's 100-byte header (50), at its end (100), at 4096 bytes, and at
  // half the file.
  for (const std::size_t size : {std::size_t{50}, std::size_t{100}, std::size_t{4096}, full.size() / 2}) {
    SCOPED_TRACE(size);
    vornik::testing::TemporaryFolder container;
    setApplicationContainerForTesting(container.path());
    writeFile(keychainDatabasePath(), full.substr(0, size));
    const auto status = read(reading("item150")).first;
    // Depending on what survives, SQLite either rejects the file (decode) or reads a database that
    // lacks the row.
    EXPECT_TRUE(status == kStatusDecode || status == kStatusItemNotFound) << status;
    ItemQuery all;
    all.matchLimit = MatchLimit::All;
    all.returnData = true;
    // A null result pointer still runs the match, so only the status is checked. Success is
    // allowed, since some rows may survive the cut.
    const auto listed = itemCopyMatching(all, nullptr);
    EXPECT_TRUE(listed == kStatusDecode || listed == kStatusItemNotFound || listed == kStatusSuccess) << listed;
  }
}

TEST_F(KeychainTest, StoreThatCannotBeOpenedIsNotAvailable) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> plant;
  };
  const auto target = container_.path() / "elsewhere.db";
  writeFile(target, "");
  // prepareFile meets each obstacle. lstat does not follow links, so a folder or a link at the
  // file's path fails the regular-file check, and a file where the folder belongs stops the folder
  // being created; every case answers not available.
  const Case cases[] = {
      {"folder in place of the file", [](const auto& path) { std::filesystem::create_directories(path); }},
      {"link in place of the file",
       [&target](const auto& path) {
         std::filesystem::create_directories(path.parent_path());
         std::filesystem::create_symlink(target, path);
       }},
      {"file in place of the folder", [](const auto& path) { writeFile(path.parent_path(), "x"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vornik::testing::TemporaryFolder container;
    setApplicationContainerForTesting(container.path());
    c.plant(keychainDatabasePath());
    EXPECT_EQ(itemAdd(withData("k", "v")), kStatusNotAvailable);
    EXPECT_EQ(read(reading("k")).first, kStatusNotAvailable);
    EXPECT_EQ(itemDelete(named("k")), kStatusNotAvailable);
  }
  // The link's target is still empty, so nothing was ever written through the link.
  EXPECT_EQ(readFile(target), "");
}

TEST_F(KeychainTest, BusyStoreRefusesWritesAfterTheTimeoutAndStillReads) {
  ASSERT_EQ(itemAdd(withData("key", "value")), kStatusSuccess);
  setKeychainBusyTimeoutForTesting(20ms);
  RawDatabase other(keychainDatabasePath());
  // BEGIN IMMEDIATE takes the write lock, and this connection holds it until the ROLLBACK below.
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE; INSERT INTO items VALUES(1, 'x', 'x', 0, 1, NULL, NULL, x'', 0, 0);"), SQLITE_OK);
  // The add waits up to 20 ms for the lock, then gets SQLITE_BUSY, which statusOfSqlite maps to
  // interaction not allowed.
  EXPECT_EQ(itemAdd(withData("second", "value")), kStatusInteractionNotAllowed);
  EXPECT_EQ(itemDelete(named("key")), kStatusInteractionNotAllowed);
  EXPECT_EQ(read(reading("key")).second, "value");  // readers go on beside a writer
  ASSERT_EQ(other.exec("ROLLBACK"), SQLITE_OK);
  EXPECT_EQ(itemAdd(withData("second", "value")), kStatusSuccess);
  // The row that was rolled back, with account and service 'x', never became visible.
  EXPECT_EQ(read(reading("x")).first, kStatusItemNotFound);
}

TEST_F(KeychainTest, StoredValuesThisKeychainNeverWritesAreDecodeErrors) {
  ASSERT_EQ(itemAdd(withData("key", "value")), kStatusSuccess);
  // 99 is outside the values itemAdd writes for accessible, so reading the item fails to decode
  // instead of guessing a protection.
  ASSERT_EQ(RawDatabase(keychainDatabasePath()).exec("UPDATE items SET accessible = 99"), SQLITE_OK);
  EXPECT_EQ(read(reading("key")).first, kStatusDecode);
  ASSERT_EQ(RawDatabase(keychainDatabasePath()).exec("UPDATE items SET accessible = 1, access_control_flags = 96"), SQLITE_OK);
  EXPECT_EQ(read(reading("key")).first, kStatusDecode);
  // Deleting a damaged item still works, so that it can be replaced.
  EXPECT_EQ(itemDelete(named("key")), kStatusSuccess);
}

}  // namespace
}  // namespace vornik::platform::security
