/*
 * Tests MigrationStore on a temporary platform store: how the key is formed, the exact compact
 * JSON it appends in recording order, and that any unreadable stored text counts as no records and
 * is replaced by the next record. MigrationRecord's text form, equality and hash are checked last.
 */
#include "vornik/shared/common/migrations/MigrationStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::migrations {
namespace {

// Each test gets its own temporary container and platform store, so no stored text carries over
// between tests.
class MigrationStoreTest : public ::testing::Test {
 protected:
  testing::TemporaryApplicationContainer container_;
  std::shared_ptr<persistence::VornikPlatformPersistenceClient> platformStore_ =
      std::make_shared<persistence::VornikPlatformPersistenceClient>("MigrationStoreTest");
};

TEST_F(MigrationStoreTest, RecordKeyJoinsThePrefixTheNamespaceAndTheSuffix) {
  EXPECT_EQ(MigrationStore("host", platformStore_).recordKey(), "vornik_host_migrations");
  // The namespace is used verbatim, with no trimming or case folding.
  EXPECT_EQ(MigrationStore(" Mixed Case ", platformStore_).recordKey(), "vornik_ Mixed Case _migrations");
  // An empty namespace leaves the two underscores side by side.
  EXPECT_EQ(MigrationStore("", platformStore_).recordKey(), "vornik__migrations");
}

TEST_F(MigrationStoreTest, RecordsAppendCompactJsonInRecordingOrder) {
  MigrationStore store("host", platformStore_);
  // appliedAt holds a millisecond-sized value beyond 32 bits, and it is written unchanged.
  store.record(MigrationRecord(2, 1700000000000, MigrationStatus::SUCCESS));
  EXPECT_EQ(platformStore_->getData("vornik_host_migrations"),
            R"([{"id":2,"appliedAt":1700000000000,"status":"SUCCESS"}])");
  store.record(MigrationRecord(1, 5, MigrationStatus::FAILED));
  // A second record with id 2 is appended, not merged, so the list keeps three entries.
  store.record(MigrationRecord(2, 6, MigrationStatus::SKIPPED));
  EXPECT_EQ(platformStore_->getData("vornik_host_migrations"),
            R"([{"id":2,"appliedAt":1700000000000,"status":"SUCCESS"},{"id":1,"appliedAt":5,"status":"FAILED"},)"
            R"({"id":2,"appliedAt":6,"status":"SKIPPED"}])");
  // Every status counts as applied.
  EXPECT_EQ(store.getAppliedIds(), (std::set<std::int32_t>{1, 2}));
  // Another namespace on the same platform store has its own list.
  EXPECT_TRUE(MigrationStore("other", platformStore_).getAppliedIds().empty());
}

// Each case makes the whole stored list unreadable, so even a valid record next to a bad one is
// dropped when the next record is written.
TEST_F(MigrationStoreTest, UnreadableStoredTextCountsAsNoRecordsAndIsReplaced) {
  const struct {
    const char* name;
    const char* stored;
  } cases[] = {
      {"not JSON", "[{"},
      {"an object, not an array", R"({"id":1,"appliedAt":1,"status":"SUCCESS"})"},
      // A record without "status".
      {"missing key", R"([{"id":1,"appliedAt":1}])"},
      {"unknown status", R"([{"id":1,"appliedAt":1,"status":"DONE"}])"},
      {"lower-case status", R"([{"id":1,"appliedAt":1,"status":"success"}])"},
      {"unknown key", R"([{"id":1,"appliedAt":1,"status":"SUCCESS","by":"x"}])"},
      {"id beyond 32 bits", R"([{"id":2147483648,"appliedAt":1,"status":"SUCCESS"}])"},
      {"id as text", R"([{"id":"1","appliedAt":1,"status":"SUCCESS"}])"},
      {"null record", "[null]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platformStore_->saveData("vornik_host_migrations", c.stored);
    MigrationStore store("host", platformStore_);
    EXPECT_TRUE(store.getAppliedIds().empty());
    // The unreadable text is replaced by a list that holds only the new record.
    store.record(MigrationRecord(7, 8, MigrationStatus::SUCCESS));
    EXPECT_EQ(platformStore_->getData("vornik_host_migrations"), R"([{"id":7,"appliedAt":8,"status":"SUCCESS"}])");
  }
}

// copy builds a new record from the values it is given, so changing any one of the three fields
// makes the records unequal.
TEST(MigrationRecordTest, ValueSemanticsAndTextForm) {
  const MigrationRecord record(1, 1700000000000, MigrationStatus::SKIPPED);
  EXPECT_EQ(record.toString(), "MigrationRecord(id=1, appliedAt=1700000000000, status=SKIPPED)");
  EXPECT_EQ(record, record.copy(1, 1700000000000, MigrationStatus::SKIPPED));
  EXPECT_EQ(record.hash(), record.copy(1, 1700000000000, MigrationStatus::SKIPPED).hash());
  EXPECT_NE(record, record.copy(1, 1700000000000, MigrationStatus::FAILED));
  EXPECT_NE(record, record.copy(1, 1700000000001, MigrationStatus::SKIPPED));
  EXPECT_NE(record, record.copy(2, 1700000000000, MigrationStatus::SKIPPED));
}

}  // namespace
}  // namespace vornik::sdk::migrations
