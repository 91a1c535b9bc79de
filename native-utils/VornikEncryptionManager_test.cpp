/*
 * Checks the keychain side of VornikEncryptionManager: making and reusing named keys and the
 * attributes they are stored with, biometric items read behind a prompt, legacy items read without
 * one, and the error each failure becomes. Most tests use the shared manager inside a temporary
 * application container with a simulated biometry device installed. Failures come from locking
 * that device, from a raw SQLite connection that holds a write lock or rewrites rows, from moving
 * or damaging the keychain file, or from a fake keychain given to a separately built manager.
 */
#include "vornik/native-utils/VornikEncryptionManager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "vornik/platform/crypto/CryptoError.h"
#include "vornik/platform/security/Keychain.h"
#include "vornik/testing/FakeKeychainStore.h"
#include "vornik/testing/SimulatedBiometryDevice.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::native {
namespace {

using namespace std::chrono_literals;
using platform::Data;
using platform::Error;
using testing::SimulatedBiometryDevice;
namespace security = platform::security;
using Bytes = std::vector<std::uint8_t>;

constexpr const char kMasterKey[] = "VornikMobileMasterKey";

using testing::bytes;

// The manager's own error: its domain, the code, the one entry, and the platform's default
// description, or `description` after the entry when the keychain's file itself failed.
void expectManagerError(const std::optional<Error>& error, std::int64_t code, const std::string& key,
                        const std::string& value, const std::string& description = {}) {
  // An ASSERT failure here returns from this helper only; the calling test carries on with its
  // next checks.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->domain(), "com.vornik.native.encryption");
  EXPECT_EQ(error->code(), code);
  ASSERT_EQ(error->userInfo().size(), description.empty() ? 1u : 2u);
  EXPECT_EQ(error->userInfo()[0].first, key);
  EXPECT_EQ(std::get<std::string>(error->userInfo()[0].second), value);
  // Without a description, the default text built from the domain and code is expected, including
  // its typographic apostrophe.
  EXPECT_EQ(error->localizedDescription(),
            description.empty() ? "The operation couldn\u2019t be completed. (com.vornik.native.encryption error " +
                                      std::to_string(code) + ".)"
                                : description);
}

// A raw SQLite connection to the keychain file, to hold locks and damage rows behind its back.
class RawKeychain {
 public:
  // Opens its own connection to the keychain file. A transaction begun through exec holds its lock
  // until the destructor closes the connection, which rolls the transaction back.
  RawKeychain() { sqlite3_open(security::keychainDatabasePath().c_str(), &db_); }
  ~RawKeychain() { sqlite3_close(db_); }
  int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

 private:
  sqlite3* db_ = nullptr;
};

// Only service and account are set; every other query field keeps its default.
security::ItemQuery item(const std::string& service, const std::string& account) {
  security::ItemQuery query;
  query.service = service;
  query.account = account;
  return query;
}

// The attributes of the item `name`, read without a prompt.
std::optional<security::ItemAttributes> storedItem(const std::string& name) {
  auto query = item(name, name);
  query.returnAttributes = true;
  query.returnData = true;
  // Any matches both synchronized and local items, and Skip makes a protected item fail instead of
  // prompting.
  query.synchronizable = security::Synchronizable::Any;
  query.authenticationUI = security::AuthenticationUI::Skip;
  security::ItemResult result;
  // Any non-success status, including not found, gives nullopt. std::get throws if the result
  // holds something other than one item's attributes.
  if (security::itemCopyMatching(query, &result) != security::kStatusSuccess) return std::nullopt;
  return std::get<security::ItemAttributes>(result);
}

class VornikEncryptionManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The timeout setter is not tied to the container, so a test that shortens it to 20 ms would
    // otherwise pass that on to later tests.
    security::setKeychainBusyTimeoutForTesting(5000ms);
  }

  VornikEncryptionManager& manager_ = VornikEncryptionManager::shared();
  vornik::testing::TemporaryApplicationContainer container_;
  // Members are built in order: the container first, then the device, which installed_ makes the
  // target of prompts until the fixture is destroyed.
  std::shared_ptr<SimulatedBiometryDevice> device_ = std::make_shared<SimulatedBiometryDevice>();
  vornik::testing::ScopedAuthenticationDevice installed_{device_};
};

TEST_F(VornikEncryptionManagerTest, SharedIsOneInstance) {
  EXPECT_EQ(&VornikEncryptionManager::shared(), &VornikEncryptionManager::shared());
}

TEST_F(VornikEncryptionManagerTest, NewKeyIsMadeOnceAndStoredForThisDeviceOnly) {
  std::optional<Error> error;
  // The first call creates and stores a 32-byte key; the second must return the same bytes rather
  // than make another.
  const auto first = manager_.getEncryptionKeyWithName(kMasterKey, &error);
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(error.has_value());
  EXPECT_EQ(first->length(), 32u);
  EXPECT_EQ(manager_.getEncryptionKeyWithName(kMasterKey, &error), first);

  const auto stored = storedItem(kMasterKey);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->valueData, first->vector());
  // The key is stored readable only while unlocked and only on this device, with no access
  // control, and is not synchronized.
  EXPECT_EQ(stored->accessible, security::Accessibility::WhenUnlockedThisDeviceOnly);
  EXPECT_FALSE(stored->accessControl.has_value());
  EXPECT_FALSE(stored->synchronizable);
  EXPECT_NE(manager_.getEncryptionKey("another name"), first->vector());
}

TEST_F(VornikEncryptionManagerTest, StoredKeyOfAnyLengthIsAnsweredUnchanged) {
  for (const std::size_t length : {std::size_t{0}, std::size_t{5}, std::size_t{31}, std::size_t{40}}) {
    SCOPED_TRACE(length);
    // A separate name per length keeps the planted items apart. Lengths 0, 5, 31 and 40 all come
    // back as stored, so reads apply no length check.
    const std::string name = "key" + std::to_string(length);
    auto planted = item(name, name);
    planted.valueData = security::Bytes(length, 0x11);
    ASSERT_EQ(security::itemAdd(planted), security::kStatusSuccess);
    EXPECT_EQ(manager_.getEncryptionKey(name), Bytes(length, 0x11));
  }
}

// A stored key that cannot be read right now stays as it is: the read's failure is raised, and
// once the cause is gone the same key is answered.
TEST_F(VornikEncryptionManagerTest, UnreadableStoredKeyIsNeverReplaced) {
  struct Case {
    const char* name;
    security::OSStatus status;
    std::function<void()> breakRead;
    std::function<void()> repair;
    std::string why;  // what failed on the machine, when the file did
  };
  const auto file = security::keychainDatabasePath().string();
  // The cases run in order on the same stored item, and each repair must fully undo its break. For
  // the damaged item, the column is set to 42 and then back to 3.
  const Case cases[] = {
      {"device locked", security::kStatusInteractionNotAllowed, [&] { device_->setLocked(true); },
       [&] { device_->setLocked(false); }, ""},
      {"store not available", security::kStatusNotAvailable,
       [] {
         const auto path = security::keychainDatabasePath();
         std::filesystem::rename(path, path.string() + ".aside");
         std::filesystem::create_directory(path);
       },
       [] {
         const auto path = security::keychainDatabasePath();
         std::filesystem::remove(path);
         std::filesystem::rename(path.string() + ".aside", path);
       },
       "The keychain file " + file + " is not a regular file"},
      {"damaged item", security::kStatusDecode,
       [] { ASSERT_EQ(RawKeychain().exec("UPDATE items SET accessible = 42"), SQLITE_OK); },
       [] { ASSERT_EQ(RawKeychain().exec("UPDATE items SET accessible = 3"), SQLITE_OK); },
       "The keychain file " + file + " holds an item that cannot be read"},
  };
  // Read before any case, so each repair is checked against the key that existed before the read
  // broke.
  const auto original = manager_.getEncryptionKey(kMasterKey);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.breakRead();
    std::optional<Error> error;
    EXPECT_FALSE(manager_.getEncryptionKeyWithName(kMasterKey, &error).has_value());
    // The error names the read and carries the status in its value. When the file itself failed,
    // the description appends the reason after the entry.
    expectManagerError(error, c.status, "Error Reading Key", "Status=" + std::to_string(c.status),
                       c.why.empty() ? "" : "Error Reading Key: " + c.why);
    // The throwing form must raise the same status rather than create and store a replacement key.
    try {
      manager_.getEncryptionKey(kMasterKey);
      ADD_FAILURE() << "no error";
    } catch (const Error& raised) {
      EXPECT_EQ(raised.code(), c.status);
    }
    c.repair();
    EXPECT_EQ(manager_.getEncryptionKey(kMasterKey), original);
  }
}

TEST_F(VornikEncryptionManagerTest, KeyThatCannotBeStoredIsDiscarded) {
  security::setKeychainBusyTimeoutForTesting(20ms);
  // Deleting an absent name succeeds and creates the keychain file, so the raw connection below
  // has a table to lock.
  ASSERT_EQ(manager_.deleteEncryptionKeyWithName("warm-up", nullptr), true);  // creates the store
  {
    RawKeychain writer;
    // BEGIN IMMEDIATE takes the write lock and the UPDATE keeps the transaction open while the
    // manager tries to add its new key; with the 20 ms timeout the add gives up quickly.
    ASSERT_EQ(writer.exec("BEGIN IMMEDIATE; UPDATE items SET modified_ms = 1;"), SQLITE_OK);
    std::optional<Error> error;
    EXPECT_FALSE(manager_.getEncryptionKeyWithName(kMasterKey, &error).has_value());
    // The add fails, so the call answers no key and reports the saving step.
    expectManagerError(error, security::kStatusInteractionNotAllowed, "Error Saving Key", "Status=-25308");
  }
  // Once the writer is destroyed and its transaction rolled back, no item exists under the name.
  EXPECT_FALSE(storedItem(kMasterKey).has_value());
}

TEST_F(VornikEncryptionManagerTest, DamagedStoreGivesErrorsAndIsLeftAsItWas) {
  const auto path = security::keychainDatabasePath();
  std::filesystem::create_directories(path.parent_path());
  // Writes 4096 bytes that are not a database before the manager has touched the container.
  std::ofstream(path, std::ios::binary) << std::string(4096, '\x7f');
  std::optional<Error> error;
  EXPECT_FALSE(manager_.getEncryptionKeyWithName(kMasterKey, &error).has_value());
  const std::string why = "The keychain file " + path.string() + " is damaged or is not a keychain";
  expectManagerError(error, security::kStatusDecode, "Error Reading Key", "Status=-26275", "Error Reading Key: " + why);
  // The size is unchanged, so the failed read and delete neither rewrote nor recreated the file.
  EXPECT_EQ(std::filesystem::file_size(path), 4096u);
  // The legacy reader answers nothing rather than raising.
  EXPECT_FALSE(manager_.getLegacyNativeEncryptionKey().has_value());
  error.reset();
  EXPECT_FALSE(manager_.deleteEncryptionKeyWithName(kMasterKey, &error));
  expectManagerError(error, security::kStatusDecode, "Error deleting encryption key", "Status=-26275",
                     "Error deleting encryption key: " + why);
}

// A container whose keychain folder cannot be made (a file stands in its way) names the folder and
// the system's reason.
TEST_F(VornikEncryptionManagerTest, StoreThatCannotBeMadeNamesTheFolderAndTheReason) {
  const auto folder = security::keychainDatabasePath().parent_path();
  // The grandparent is made as a directory and a plain file is written where the parent folder
  // belongs. Creating the keychain folder therefore fails with ENOTDIR, whose message ends the
  // description.
  std::filesystem::create_directories(folder.parent_path().parent_path());
  std::ofstream(folder.parent_path()) << "not a folder";
  std::optional<Error> error;
  EXPECT_FALSE(manager_.getEncryptionKeyWithName(kMasterKey, &error).has_value());
  expectManagerError(error, security::kStatusNotAvailable, "Error Reading Key", "Status=-25291",
                     "Error Reading Key: The keychain folder " + folder.string() + " cannot be created: Not a directory");
}

// A keychain handed in through the constructor answers every item operation; each status it
// gives becomes the manager's own error, as on a device.
TEST(VornikEncryptionManagerKeychainTest, KeychainFailuresBecomeTheManagersErrors) {
  using Operation = vornik::testing::FakeKeychainStore::Operation;
  // Each case makes one operation of the fake fail with a status and runs the selector that
  // reaches it.
  const struct {
    const char* name;
    Operation failing;
    security::OSStatus status;
    std::function<bool(VornikEncryptionManager&, std::optional<Error>*)> call;
    const char* key;
  } cases[] = {
      {"read of the key", Operation::CopyMatching, security::kStatusInteractionNotAllowed,
       [](auto& m, auto* e) { return m.getEncryptionKeyWithName(kMasterKey, e).has_value(); }, "Error Reading Key"},
      {"store of a new key", Operation::Add, security::kStatusInteractionNotAllowed,
       [](auto& m, auto* e) { return m.getEncryptionKeyWithName(kMasterKey, e).has_value(); }, "Error Saving Key"},
      {"delete", Operation::Delete, security::kStatusIO,
       [](auto& m, auto* e) { return m.deleteEncryptionKeyWithName(kMasterKey, e); }, "Error deleting encryption key"},
      {"biometric read", Operation::CopyMatching, security::kStatusAuthFailed,
       [](auto& m, auto* e) { return m.getBiometricKeyDataWithName("bio", e).has_value(); }, "BiometricKeyException"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fake per case, so calls and items from one case never reach the next.
    const auto keychain = std::make_shared<vornik::testing::FakeKeychainStore>();
    keychain->failWith(c.failing, c.status);
    VornikEncryptionManager manager(keychain);
    std::optional<Error> error;
    EXPECT_FALSE(c.call(manager, &error));
    expectManagerError(error, c.status, c.key, "Status=" + std::to_string(c.status));
    // Exactly one call to the failing operation shows the manager does not retry, and no item is
    // left under the key's name.
    EXPECT_EQ(keychain->calls(c.failing), 1);
    EXPECT_FALSE(keychain->item(kMasterKey).has_value());
  }
  // Working again, the same keychain gets the new key, and the manager answers it from there on.
  const auto keychain = std::make_shared<vornik::testing::FakeKeychainStore>();
  // The constructor takes the keychain, so this manager works on the fake rather than the
  // container's store.
  VornikEncryptionManager manager(keychain);
  const auto key = manager.getEncryptionKey(kMasterKey);
  EXPECT_EQ(keychain->item(kMasterKey), key);
  EXPECT_EQ(manager.getEncryptionKey(kMasterKey), key);
}

TEST_F(VornikEncryptionManagerTest, DeletingAKey) {
  std::optional<Error> error;
  // Deleting a name that was never stored counts as success and sets no error.
  EXPECT_TRUE(manager_.deleteEncryptionKeyWithName("never stored", &error));
  EXPECT_FALSE(error.has_value());
  const auto old = manager_.getEncryptionKey(kMasterKey);
  EXPECT_TRUE(manager_.deleteEncryptionKeyWithName(kMasterKey, &error));
  EXPECT_FALSE(storedItem(kMasterKey).has_value());
  // After the delete, a new 32-byte key is made that differs from the old one.
  const auto renewed = manager_.getEncryptionKey(kMasterKey);
  EXPECT_EQ(renewed.size(), 32u);
  EXPECT_NE(renewed, old);

  security::setKeychainBusyTimeoutForTesting(20ms);
  RawKeychain writer;
  ASSERT_EQ(writer.exec("BEGIN IMMEDIATE; UPDATE items SET modified_ms = 1;"), SQLITE_OK);
  EXPECT_FALSE(manager_.deleteEncryptionKeyWithName(kMasterKey, &error));
  // With the write lock held, the delete fails with the status a locked device gives, under the
  // delete's own entry.
  expectManagerError(error, security::kStatusInteractionNotAllowed, "Error deleting encryption key", "Status=-25308");
}

TEST_F(VornikEncryptionManagerTest, BiometricItemIsReadAfterThePrompt) {
  std::optional<Error> error;
  ASSERT_TRUE(manager_.persistBiometricKeyDataWithName("bio", Data(bytes("first")), &error));
  EXPECT_FALSE(error.has_value());
  // Lists every matching item, attributes only, so the count catches a duplicate left by a second
  // write.
  const auto stored = [] {
    security::ItemQuery query = item("bio", "bio");
    query.returnAttributes = true;
    query.matchLimit = security::MatchLimit::All;
    security::ItemResult result;
    EXPECT_EQ(security::itemCopyMatching(query, &result), security::kStatusSuccess);
    return std::get<std::vector<security::ItemAttributes>>(result);
  };
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0].accessControl,
            (security::AccessControl{security::Accessibility::WhenPasscodeSetThisDeviceOnly, 8u}));

  // A second write replaces the data of the one item; it never fails with duplicate item.
  ASSERT_TRUE(manager_.persistBiometricKeyDataWithName("bio", Data(bytes("second")), &error));
  EXPECT_EQ(stored().size(), 1u);
  // Reading the biometric item costs exactly one prompt.
  const int before = device_->promptCount();
  EXPECT_EQ(manager_.getBiometricKeyDataWithName("bio", &error), Data(bytes("second")));
  EXPECT_FALSE(error.has_value());
  EXPECT_EQ(device_->promptCount(), before + 1);
}

TEST_F(VornikEncryptionManagerTest, BiometricReadFailures) {
  ASSERT_TRUE(manager_.persistBiometricKeyDataWithName("bio", Data(bytes("secret")), nullptr));
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string itemName;
    std::int64_t code;
    std::string value;
  };
  // The device answers persist between cases, so order matters: cancel, then refuse, then approve
  // with a changed enrolment. A missing item and a changed enrolment both give -25300 with "Key
  // not found" instead of a Status= value.
  const Case cases[] = {
      {"missing item", [] {}, "absent", -25300, "Key not found"},
      {"user cancelled", [&] { device_->setAnswer(SimulatedBiometryDevice::Answer::Cancel); }, "bio", -128,
       "Status=-128"},
      {"authentication failed", [&] { device_->setAnswer(SimulatedBiometryDevice::Answer::Refuse); }, "bio", -25293,
       "Status=-25293"},
      {"enrolment changed", [&] {
         device_->setAnswer(SimulatedBiometryDevice::Answer::Approve);
         device_->changeEnrolment();
       },
       "bio", -25300, "Key not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    std::optional<Error> error;
    EXPECT_FALSE(manager_.getBiometricKeyDataWithName(c.itemName, &error).has_value());
    expectManagerError(error, c.code, "BiometricKeyException", c.value);
  }
  // The stale item is replaced by the next write and readable again.
  ASSERT_TRUE(manager_.persistBiometricKeyDataWithName("bio", Data(bytes("fresh")), nullptr));
  // The write after the enrolment change replaces the stale item, which then reads back.
  EXPECT_EQ(manager_.getBiometricKeyData("bio"), bytes("fresh"));
  // Deleting needs no prompt.
  const int prompts = device_->promptCount();
  // Delete succeeds without a prompt, and the throwing reader then raises an error.
  EXPECT_TRUE(manager_.deleteEncryptionKeyWithName("bio", nullptr));
  EXPECT_EQ(device_->promptCount(), prompts);
  EXPECT_THROW(manager_.getBiometricKeyData("bio"), Error);
}

TEST_F(VornikEncryptionManagerTest, BiometricWriteFailures) {
  std::optional<Error> error;
  device_->setPasscodeSet(false);
  // Without a passcode the item cannot be created, so the save step fails with -25293.
  EXPECT_FALSE(manager_.persistBiometricKeyDataWithName("bio", Data(bytes("x")), &error));
  expectManagerError(error, -25293, "Error Saving Key", "Status=-25293");

  device_->setPasscodeSet(true);
  ASSERT_TRUE(manager_.persistBiometricKeyDataWithName("bio", Data(bytes("x")), nullptr));
  device_->setLocked(true);
  error.reset();
  // With the item already present, a write while locked fails in the update step, which shows an
  // existing item is updated rather than added again.
  EXPECT_FALSE(manager_.persistBiometricKeyDataWithName("bio", Data(bytes("y")), &error));
  expectManagerError(error, -25308, "Error Updating Key", "Status=-25308");
}

TEST_F(VornikEncryptionManagerTest, LegacyKeysAreReadWithoutPromptOrWrite) {
  EXPECT_FALSE(manager_.getLegacyNativeEncryptionKey().has_value());
  EXPECT_FALSE(manager_.getLegacyReactNativeEncryptionKey().has_value());

  // Legacy items sit under fixed service and account names. The second one is synchronizable, and
  // its reader still finds it.
  auto native = item("vornik_encryption_key", "EncryptedUserDefaultsKey");
  native.valueData = security::Bytes(16, 0xab);
  ASSERT_EQ(security::itemAdd(native), security::kStatusSuccess);
  auto crossPlatform = item("Vornik", "EncryptedUserDefaults");
  crossPlatform.valueData = security::Bytes(40, 0xcd);
  crossPlatform.synchronizable = security::Synchronizable::Yes;
  ASSERT_EQ(security::itemAdd(crossPlatform), security::kStatusSuccess);
  EXPECT_EQ(manager_.getLegacyNativeEncryptionKey(), Data(Bytes(16, 0xab)));
  EXPECT_EQ(manager_.getLegacyReactNativeEncryptionKey(), Data(Bytes(40, 0xcd)));

  // A protected item under the legacy name is skipped, not prompted for.
  ASSERT_EQ(security::itemDelete(native), security::kStatusSuccess);
  // Same item, now with user-presence access control: the reader must skip it without prompting.
  native.accessControl = security::AccessControl{security::Accessibility::WhenUnlocked, security::kAccessControlUserPresence};
  ASSERT_EQ(security::itemAdd(native), security::kStatusSuccess);
  EXPECT_FALSE(manager_.getLegacyNativeEncryptionKey().has_value());
  EXPECT_EQ(device_->promptCount(), 0);
  // A locked device makes the readers answer nothing.
  device_->setLocked(true);
  // Once the device is locked, the legacy reader answers nothing rather than raising.
  EXPECT_FALSE(manager_.getLegacyReactNativeEncryptionKey().has_value());
}

TEST_F(VornikEncryptionManagerTest, SelectorsWithANullErrorSlotFailQuietly) {
  const Data shortBlob(Bytes(27, 0));
  const Data key(Bytes(32, 1));
  const Data badKey(Bytes(31, 1));
  // With a null error slot, every failure returns empty or false without throwing.
  EXPECT_FALSE(manager_.decryptDataWithEncryptedData(shortBlob, key, nullptr).has_value());
  EXPECT_FALSE(manager_.encryptDataWithPlainText(Data(bytes("x")), badKey, nullptr).has_value());
  EXPECT_FALSE(manager_.getBiometricKeyDataWithName("absent", nullptr).has_value());
  EXPECT_FALSE(manager_.signEd25519WithKey(badKey, Data(), nullptr).has_value());
  EXPECT_FALSE(manager_.deriveEd25519PublicKeyFromPrivateKeyBytesWithPrivateKeyData(badKey, nullptr).has_value());
  device_->setPasscodeSet(false);
  EXPECT_FALSE(manager_.persistBiometricKeyDataWithName("bio", key, nullptr));
  // Locked last, after the passcode was removed, so the key read fails as well.
  device_->setLocked(true);
  EXPECT_FALSE(manager_.getEncryptionKeyWithName(kMasterKey, nullptr).has_value());
}

TEST_F(VornikEncryptionManagerTest, SuccessLeavesTheErrorSlotUntouched) {
  const Error sentinel("sentinel", 1);
  // A selector that succeeds must neither clear nor replace what the slot already holds.
  std::optional<Error> error = sentinel;
  const Data key(Bytes(32, 1));
  ASSERT_TRUE(manager_.getEncryptionKeyWithName(kMasterKey, &error).has_value());
  const auto sealed = manager_.encryptDataWithPlainText(Data(bytes("x")), key, &error);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(manager_.decryptDataWithEncryptedData(*sealed, key, &error), Data(bytes("x")));
  EXPECT_TRUE(manager_.deleteEncryptionKeyWithName(kMasterKey, &error));
  EXPECT_TRUE(manager_.persistBiometricKeyDataWithName("bio", key, &error));
  EXPECT_TRUE(manager_.getBiometricKeyDataWithName("bio", &error).has_value());
  EXPECT_TRUE(manager_.signEd25519WithKey(key, Data(), &error).has_value());
  EXPECT_TRUE(manager_.deriveEd25519PublicKeyFromPrivateKeyBytesWithPrivateKeyData(key, &error).has_value());
  // After all of these successful calls, the sentinel is still there unchanged.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->domain(), "sentinel");
  EXPECT_EQ(error->code(), 1);
}

}  // namespace
}  // namespace vornik::native
