/*
 * Tests the user-defaults-backed persistence client on a temporary application container. They
 * cover saving, replacing and removing texts; keys and values that hold NUL or are not UTF-8;
 * values stored by other writers of the suite; and the backup exclusion of every written file.
 * They also cover the file-size limit, reset across writers while the registration domain
 * survives, and names that give no user defaults.
 */
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "vornik/platform/foundation/FileResources.h"
#include "vornik/platform/foundation/PropertyListSerialization.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/foundation/UserDefaults.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::persistence {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class VornikPlatformPersistenceClientTest : public ::testing::Test {
 protected:

  // The plist path that a suite of this name uses inside the container's Library/Preferences.
  fs::path file(const std::string& name) const {
    return container_.path() / "Library" / "Preferences" / (name + ".plist");
  }

  testing::TemporaryApplicationContainer container_;
};

TEST_F(VornikPlatformPersistenceClientTest, SavesReadsReplacesAndRemovesTexts) {
  VornikPlatformPersistenceClient store(VORNIK_PERSISTENCE_FILE_NAME);
  EXPECT_EQ(store.persistenceFileName(), "VORNIK_PERSISTED_DATA");
  EXPECT_EQ(store.getData("k"), std::nullopt);
  store.saveData("k", "first");
  store.saveData("k", "second");
  EXPECT_EQ(store.getData("k"), "second");
  store.removeData("k");
  EXPECT_EQ(store.getData("k"), std::nullopt);
  // Removing a key that was never written must not throw.
  store.removeData("never written");
}

TEST_F(VornikPlatformPersistenceClientTest, KeepsEveryCharacterAndRefusesTextThatIsNotUtf8) {
  VornikPlatformPersistenceClient store("Characters");
  const std::string nul("a\0b", 3);
  store.saveData(nul, nul);
  EXPECT_EQ(store.getData(nul), nul);
  // Key and value keep their embedded NUL, so "a" alone is a different, absent key.
  EXPECT_EQ(store.getData("a"), std::nullopt);  // the key does not end at the NUL

  store.saveData("k", "kept");
  for (const std::string bad : {"\xff", "\xc3", "\xed\xa0\x80"}) {  // stray byte, cut sequence, surrogate
    EXPECT_THROW(store.saveData("k", bad), platform::InvalidArgumentException);
    EXPECT_THROW(store.saveData(bad, "v"), platform::InvalidArgumentException);
  }
  // A new client on the same suite still reads "kept": every refused save left the stored value as
  // it was.
  EXPECT_EQ(VornikPlatformPersistenceClient("Characters").getData("k"), "kept");
}

TEST_F(VornikPlatformPersistenceClientTest, ReadsWhatOtherWritersOfTheSuiteStored) {
  VornikPlatformPersistenceClient store("Mixed");
  const auto suite = platform::UserDefaults::withSuiteName("Mixed");
  suite->setObject(std::int64_t{42}, "number");
  suite->setObject(platform::Data(std::vector<std::uint8_t>{1, 2}), "data");
  // A number from another writer is read back as its text; data is not text, so it reads as
  // absent.
  EXPECT_EQ(store.getData("number"), "42");
  EXPECT_EQ(store.getData("data"), std::nullopt);
  EXPECT_EQ(VornikPlatformPersistenceClient("Mixed").getData("number"), "42");
}

// Every file the store writes is excluded: the first one (made after the store was built), each
// replacement, and the one made again after a reset.
TEST_F(VornikPlatformPersistenceClientTest, MarksEveryFileItWritesExcludedFromBackup) {
  const auto path = file("VORNIK_PERSISTED_DATA");
  VornikPlatformPersistenceClient store(VORNIK_PERSISTENCE_FILE_NAME);  // no file yet
  store.saveData("k", "v");
  EXPECT_TRUE(platform::isExcludedFromBackup(path));
  store.saveData("k", "replaced");
  EXPECT_TRUE(platform::isExcludedFromBackup(path));
  store.reset();
  // Reset deletes the file, so the save that follows writes a new one, which must be excluded
  // again.
  ASSERT_FALSE(fs::exists(path));
  store.saveData("k", "after reset");
  EXPECT_TRUE(platform::isExcludedFromBackup(path));
}

// A value that would make the file larger than readers accept is refused before anything is
// written; the file keeps every other value and stays readable.
TEST_F(VornikPlatformPersistenceClientTest, ValueThatWouldOverflowTheFileIsRefusedAndTheRestKept) {
  struct Limit {
    // Caps the file at 4096 bytes for this test, and the destructor sets the cap back to 0 even
    // when the test leaves early.
    Limit() { platform::UserDefaults::setMaximumFileSizeForTesting(4096); }
    ~Limit() { platform::UserDefaults::setMaximumFileSizeForTesting(0); }
  } limit;
  VornikPlatformPersistenceClient store("Limited");
  store.saveData("small", "kept");
  const std::string before = readFile(file("Limited"));
  // 5000 characters exceed the 4096-byte cap, so this save changes neither the file nor the stored
  // values.
  store.saveData("big", std::string(5000, 'x'));  // reports nothing
  EXPECT_EQ(readFile(file("Limited")), before);
  EXPECT_EQ(store.getData("big"), std::nullopt);
  EXPECT_EQ(store.getData("small"), "kept");
  EXPECT_EQ(VornikPlatformPersistenceClient("Limited").getData("small"), "kept");
  store.saveData("other", "still written");
  // The file holds "small" and "other", and nothing of the refused "big".
  EXPECT_EQ(platform::PropertyListSerialization::dictionaryWithData(readFile(file("Limited")))->size(), 2u);
}

TEST_F(VornikPlatformPersistenceClientTest, ResetRemovesEveryWritersValuesAndTheFile) {
  platform::UserDefaults::registerDefaults({{"reset.registered", std::string("r")}});
  VornikPlatformPersistenceClient store("Resettable");
  VornikPlatformPersistenceClient other("Resettable");
  store.saveData("PKCE_CODE_VERIFIER", "v");
  other.saveData("migration", "SUCCESS");
  // A boolean written straight to the suite, so reset must clear values of any type from any
  // writer.
  platform::UserDefaults::withSuiteName("Resettable")->setObject(true, "flag");
  VornikPlatformPersistenceClient unrelated("Unrelated");
  unrelated.saveData("kept", "yes");

  store.reset();
  EXPECT_FALSE(fs::exists(file("Resettable")));
  EXPECT_EQ(other.getData("migration"), std::nullopt);
  EXPECT_EQ(store.getData("flag"), std::nullopt);
  EXPECT_EQ(store.getData("reset.registered"), "r");  // the registration domain is untouched
  EXPECT_EQ(unrelated.getData("kept"), "yes");

  store.saveData("after", "reset");
  // Both clients share the suite, so after reset the other client sees the new value at once.
  EXPECT_EQ(other.getData("after"), "reset");
}

TEST_F(VornikPlatformPersistenceClientTest, NameWithoutUserDefaultsMakesNoStore) {
  // Neither name yields user defaults, so construction throws and nothing is created under the
  // container.
  EXPECT_THROW(VornikPlatformPersistenceClient("NSGlobalDomain"), platform::IllegalStateException);
  EXPECT_THROW(VornikPlatformPersistenceClient("../outside"), platform::IllegalStateException);
  EXPECT_FALSE(fs::exists(container_.path() / "Library"));
}

}  // namespace
}  // namespace vornik::sdk::persistence
