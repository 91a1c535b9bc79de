#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/FileResources.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/foundation/UserDefaults.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::persistence {
namespace {

namespace fs = std::filesystem;

class VornikPlatformPersistenceClientTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::setApplicationContainerForTesting(container_.path()); }
  void TearDown() override { platform::setApplicationContainerForTesting({}); }

  fs::path file(const std::string& name) const {
    return container_.path() / "Library" / "Preferences" / (name + ".plist");
  }

  testing::TemporaryFolder container_;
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
  store.removeData("never written");
}

TEST_F(VornikPlatformPersistenceClientTest, ReadsWhatOtherWritersOfTheSuiteStored) {
  VornikPlatformPersistenceClient store("Mixed");
  const auto suite = platform::UserDefaults::withSuiteName("Mixed");
  suite->setObject(std::int64_t{42}, "number");
  suite->setObject(platform::Data(std::vector<std::uint8_t>{1, 2}), "data");
  EXPECT_EQ(store.getData("number"), "42");
  EXPECT_EQ(store.getData("data"), std::nullopt);
  EXPECT_EQ(VornikPlatformPersistenceClient("Mixed").getData("number"), "42");
}

TEST_F(VornikPlatformPersistenceClientTest, MarksTheFileExcludedFromBackupOnceItExists) {
  VornikPlatformPersistenceClient first(VORNIK_PERSISTENCE_FILE_NAME);  // no file yet: nothing to mark
  first.saveData("k", "v");
  EXPECT_FALSE(platform::isExcludedFromBackup(file("VORNIK_PERSISTED_DATA")));

  VornikPlatformPersistenceClient second(VORNIK_PERSISTENCE_FILE_NAME);
  EXPECT_TRUE(platform::isExcludedFromBackup(file("VORNIK_PERSISTED_DATA")));
  first.saveData("k", "replaced");  // a new file replaces the old one and keeps the mark
  EXPECT_TRUE(platform::isExcludedFromBackup(file("VORNIK_PERSISTED_DATA")));
}

TEST_F(VornikPlatformPersistenceClientTest, ResetRemovesEveryWritersValuesAndTheFile) {
  platform::UserDefaults::registerDefaults({{"reset.registered", std::string("r")}});
  VornikPlatformPersistenceClient store("Resettable");
  VornikPlatformPersistenceClient other("Resettable");
  store.saveData("PKCE_CODE_VERIFIER", "v");
  other.saveData("migration", "SUCCESS");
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
  EXPECT_EQ(other.getData("after"), "reset");
}

TEST_F(VornikPlatformPersistenceClientTest, NameWithoutUserDefaultsMakesNoStore) {
  EXPECT_THROW(VornikPlatformPersistenceClient("NSGlobalDomain"), platform::IllegalStateException);
  EXPECT_THROW(VornikPlatformPersistenceClient("../outside"), platform::IllegalStateException);
  EXPECT_FALSE(fs::exists(container_.path() / "Library"));
}

}  // namespace
}  // namespace vornik::sdk::persistence
