/*
 * Tests LegacyTokenReader against a temporary application container. Keychain items added by
 * plantNative and plantCrossPlatform supply the legacy keys, and plant seals text with the
 * manager's encryptData and stores it in a legacy user-defaults suite. Each read runs
 * getExistingSessionData to completion from the main dispatcher. A CountingManager spies on key
 * reads and on the thread they run on. The cases cover absent data, choosing the session object by
 * vertical, values that fail to decrypt, lenient JSON reading of the cross-platform state, damaged
 * plist files left untouched, and rejecting a platform before any key is read.
 */
#include "vornik/shared/ios/migrations/LegacyTokenReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/foundation/UserDefaults.h"
#include "vornik/platform/security/Keychain.h"
#include "vornik/shared/common/data/VornikDispatchers.h"
#include "vornik/shared/common/migrations/InvalidPlatformForLegacyTokenMigration.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::migrations {
namespace {

using data::ClientPlatformType;
using data::Vertical;
using Bytes = std::vector<std::uint8_t>;

// The two keys differ in length and content, so a value sealed under one never decrypts under the
// other; the tests use this to make decryption fail on purpose.
const Bytes kNativeKey(32, 0x4e);
const Bytes kCrossPlatformKey(16, 0x52);
// The cross-platform state key is the prefix followed by this exact text, so any change to it,
// even case or a leading blank, points at a different key.
const std::string kToken = "public-token-test-1";

// Counts the reads of legacy keys and notes whether the last one ran on the main thread.
class CountingManager final : public native::VornikEncryptionManager {
 public:
  // Both overrides call the base implementation, so the real keychain lookup still happens; they
  // only count the call and record the thread it ran on.
  std::optional<platform::Data> getLegacyNativeEncryptionKey() override {
    ++keyReads;
    onMainThread = platform::dispatch::isMainThread();
    return VornikEncryptionManager::getLegacyNativeEncryptionKey();
  }
  std::optional<platform::Data> getLegacyReactNativeEncryptionKey() override {
    ++keyReads;
    onMainThread = platform::dispatch::isMainThread();
    return VornikEncryptionManager::getLegacyReactNativeEncryptionKey();
  }
  int keyReads = 0;
  // Starts true, so EXPECT_FALSE(onMainThread) passes only if at least one key read really ran off
  // the main thread.
  bool onMainThread = true;
};

class LegacyTokenReaderTest : public ::testing::Test {
 protected:
  // ASSERT_EQ requires a void function; a failed add ends only this helper, not the calling test.
  void addKey(const char* service, const char* account, const Bytes& key) {
    platform::security::ItemQuery item;
    item.service = service;
    item.account = account;
    item.valueData = platform::secretCopy(key);
    ASSERT_EQ(platform::security::itemAdd(item), platform::security::kStatusSuccess);
  }
  // Sealing with a key other than the one the reader's manager finds produces a stored value that
  // cannot be decrypted; storing it as Data matters, because a plain string under the same key
  // also reads as nothing.
  void plant(const char* suite, const std::string& key, const std::string& plain, const Bytes& encryptionKey) {
    const auto sealed = manager_.encryptData(Bytes(plain.begin(), plain.end()), encryptionKey);
    platform::UserDefaults::withSuiteName(suite)->setObject(platform::Data(sealed), key);
  }
  // Service and account pairs under which the keychain holds the native and cross-platform legacy
  // keys used by the reader in these tests.
  void plantNative() { addKey("vornik_encryption_key", "EncryptedUserDefaultsKey", kNativeKey); }
  void plantCrossPlatform() { addKey("Vornik", "EncryptedUserDefaults", kCrossPlatformKey); }

  // Blocks on the main dispatcher, so the caller is on the main thread and the tests can check
  // that the reading moved elsewhere; the persistence client is passed as nullptr.
  std::optional<PersistedLegacySessionData> read(ClientPlatformType platformType, Vertical vertical = Vertical::B2B,
                                                 const std::string& token = kToken) {
    return platform::async::runBlocking(
        platform::dispatch::mainDispatcher(),
        reader_.getExistingSessionData(token, nullptr, dispatchers_, platformType, vertical));
  }

  // Declared first, so the container is constructed before the manager and the reader and
  // destroyed after them.
  testing::TemporaryApplicationContainer container_;
  CountingManager manager_;
  // Declared after manager_ because the reader keeps a reference to it for its whole life.
  LegacyTokenReader reader_{manager_};
  std::shared_ptr<const data::VornikDispatchers> dispatchers_ = createVornikDispatchers();
};

// With no keychain items and no suite values, both platforms answer nothing rather than throwing.
TEST_F(LegacyTokenReaderTest, NothingWithoutAnEarlierInstall) {
  EXPECT_EQ(read(ClientPlatformType::IOS), std::nullopt);
  EXPECT_EQ(read(ClientPlatformType::REACTNATIVE), std::nullopt);
  // Keys without values answer nothing as well.
  plantNative();
  plantCrossPlatform();
  EXPECT_EQ(read(ClientPlatformType::IOS), std::nullopt);
  EXPECT_EQ(read(ClientPlatformType::REACTNATIVE), std::nullopt);
}

// read defaults to Vertical::B2B, so the plain IOS read looks at the member session object key.
TEST_F(LegacyTokenReaderTest, NativeSessionObjectFollowsTheVertical) {
  plantNative();
  plant(kLegacyNativeSuiteName, "vornik_session", "native-token", kNativeKey);
  // Only the token: the session object is absent.
  EXPECT_EQ(read(ClientPlatformType::IOS), PersistedLegacySessionData("native-token", std::nullopt));

  plant(kLegacyNativeSuiteName, "vornik_session_object", R"({"user":1})", kNativeKey);
  plant(kLegacyNativeSuiteName, "vornik_member_session_object", R"({"member":2})", kNativeKey);
  EXPECT_EQ(read(ClientPlatformType::IOS, Vertical::CONSUMER), PersistedLegacySessionData("native-token", R"({"user":1})"));
  EXPECT_EQ(read(ClientPlatformType::IOS, Vertical::B2B), PersistedLegacySessionData("native-token", R"({"member":2})"));

  // A session object under another key does not decrypt: the token comes alone.
  plant(kLegacyNativeSuiteName, "vornik_member_session_object", "x", kCrossPlatformKey);
  EXPECT_EQ(read(ClientPlatformType::IOS, Vertical::B2B), PersistedLegacySessionData("native-token", std::nullopt));
  // The caller is on the main dispatcher; the reading ran elsewhere (on the I/O dispatcher).
  EXPECT_FALSE(manager_.onMainThread);
}

// Two separate ways to fail: a value sealed under the wrong key, then a value stored as a string
// instead of Data.
TEST_F(LegacyTokenReaderTest, ATokenThatDoesNotDecryptOrIsNotDataAnswersNothing) {
  plantNative();
  plant(kLegacyNativeSuiteName, "vornik_session", "native-token", kCrossPlatformKey);
  EXPECT_EQ(read(ClientPlatformType::IOS), std::nullopt);
  platform::UserDefaults::withSuiteName(kLegacyNativeSuiteName)->setObject(std::string("plain text"), "vornik_session");
  EXPECT_EQ(read(ClientPlatformType::IOS), std::nullopt);
}

TEST_F(LegacyTokenReaderTest, CrossPlatformStateIsReadUnderTheTokenUnchanged) {
  plantCrossPlatform();
  const std::string key = std::string(kLegacyCrossPlatformStateKeyPrefix) + kToken;
  plant(kLegacyCrossPlatformSuiteName, key, R"({"session_token":"rn-token","user":{"id":3}})", kCrossPlatformKey);
  EXPECT_EQ(read(ClientPlatformType::REACTNATIVE), PersistedLegacySessionData("rn-token", std::nullopt));
  // A leading blank or a changed case builds a different key, which holds no state, so the answer
  // is nothing.
  EXPECT_EQ(read(ClientPlatformType::REACTNATIVE, Vertical::B2B, " " + kToken), std::nullopt);
  EXPECT_EQ(read(ClientPlatformType::REACTNATIVE, Vertical::B2B, "PUBLIC-TOKEN-TEST-1"), std::nullopt);

  // The state as the serializer reads it with unknown keys ignored and lenient primitives.
  const struct {
    const char* state;
    const char* token;
  } readable[] = {
      {/*state=*/R"({"session_token":"a\/b\u00e9"})", /*token=*/"a/b\xC3\xA9"},
      {"\xEF\xBB\xBF { \"user\" : [1, {\"session_token\": 2}] ,\n \"session_token\" : \"t\" }", "t"},
      {R"({"session_token":"first","session_token":"last"})", "last"},
      {R"({"session_token":12})", "12"},
      {R"({"session_token":-0})", "0"},
      {R"({"session_token":1.5e3})", "1500.0"},
      {R"({"session_token":true})", "true"},
  };
  // Every case overwrites the same key, so each read sees only that case's state. Duplicate keys
  // keep the last value, and numbers and booleans are read as text; for example, 1.5e3 comes back
  // as "1500.0".
  for (const auto& c : readable) {
    plant(kLegacyCrossPlatformSuiteName, key, c.state, kCrossPlatformKey);
    EXPECT_EQ(read(ClientPlatformType::REACTNATIVE), PersistedLegacySessionData(c.token, std::nullopt)) << c.state;
  }

  // The outer object plus 128 opening brackets gives 129 levels of nesting.
  const std::string deep = R"({"session_token":"t","user":)" + std::string(128, '[') + std::string(128, ']') + "}";
  const std::string unreadable[] = {
      R"({"user":{"id":3}})",                 // no session token
      R"({"session_token":null})",            // not text
      R"({"session_token":["t"]})",           // not text
      R"([{"session_token":"t"}])",           // not an object
      R"({"session_token":"t","n":1e400})",   // a number beyond a double elsewhere
      R"({"session_token":"t",})",            // a trailing comma
      deep,                                   // nested deeper than 128
      "not json",
  };
  // A state the reader rejects must answer nothing, not raise; the streamed state text names the
  // failing case.
  for (const auto& state : unreadable) {
    plant(kLegacyCrossPlatformSuiteName, key, state, kCrossPlatformKey);
    EXPECT_EQ(read(ClientPlatformType::REACTNATIVE), std::nullopt) << state;
  }
}

// The earlier install's files stay byte for byte as they were, whatever they hold: nothing is
// moved aside, created or rewritten, in the legacy suites or in the global domain.
TEST_F(LegacyTokenReaderTest, DamagedLegacyFilesAnswerNothingAndStayAsTheyAre) {
  // The keys are present, so an empty answer comes from the damaged files and not from a missing
  // key.
  plantNative();
  plantCrossPlatform();
  const auto preferences = container_.path() / "Library" / "Preferences";
  std::filesystem::create_directories(preferences);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {/*name=*/"empty file", /*bytes=*/""},
      {"not a property list", R"({"vornik_session": "x"})"},
      {"truncated by a crash", "<?xml version=\"1.0\"?><plist><dict><key>vornik_session</key><data>AAEC"},
      {"binary header only", "bplist00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* file :
         {"VornikEncryptedUserDefaults.plist", "VornikPersistence.plist", ".GlobalPreferences.plist"}) {
      // The same bytes go into both legacy suite files and into the global domain file.
      std::ofstream(preferences / file, std::ios::binary) << c.bytes;
    }
    // Taken before the reads and compared after them, so any file that is renamed, created or
    // rewritten changes the snapshot.
    const auto before = testing::folderSnapshot(preferences);
    EXPECT_EQ(read(ClientPlatformType::IOS, Vertical::CONSUMER), std::nullopt);
    EXPECT_EQ(read(ClientPlatformType::REACTNATIVE), std::nullopt);
    EXPECT_EQ(testing::folderSnapshot(preferences), before);
  }
}

TEST_F(LegacyTokenReaderTest, OtherPlatformsFailBeforeAnyReading) {
  const struct {
    ClientPlatformType type;
    const char* message;
  } cases[] = {
      {ClientPlatformType::JVM, "JVM is not valid for migration on IOS"},
      {ClientPlatformType::ANDROID, "ANDROID is not valid for migration on IOS"},
  };
  for (const auto& c : cases) {
    try {
      // Must throw; reaching ADD_FAILURE means the call returned an answer.
      read(c.type);
      ADD_FAILURE() << "answered";
    } catch (const InvalidPlatformForLegacyTokenMigration& error) {
      EXPECT_EQ(error.message(), c.message);
    }
  }
  // Zero key reads shows that the platform was rejected before any keychain access.
  EXPECT_EQ(manager_.keyReads, 0);
}

}  // namespace
}  // namespace vornik::sdk::migrations
