/*
 * Keeps the migration records of one namespace as a JSON list under a single key of the platform
 * store. getAppliedIds and record each read the whole list. Text that does not decode counts as an
 * empty list, and record then writes a new list over it. Both calls run synchronously and take no
 * lock.
 */
#include "vornik/shared/common/migrations/MigrationStore.h"

#include <utility>
#include <vector>

#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"

namespace vornik::sdk::migrations {
namespace {

// Built once on first use, which C++ function-local statics make safe across threads, and never
// destroyed, so it stays usable during shutdown.
const serialization::ListSerializer<MigrationRecord>& recordListSerializer() {
  static const platform::NoDestructor serializer(serialization::listOf(MigrationRecord::serializer()));
  return *serializer;
}

// The stored list, or nothing when `text` does not read as one.
std::optional<std::vector<MigrationRecord>> readRecords(const std::string& text) {
  try {
    // Only SerializationException is caught here; any other exception from decoding reaches the
    // caller.
    return serialization::Json::defaults().decodeFromString(recordListSerializer(), text);
  } catch (const serialization::SerializationException&) {
    return std::nullopt;
  }
}

}  // namespace

MigrationStore::MigrationStore(std::string migrationNamespace,
                               std::shared_ptr<persistence::VornikPlatformPersistenceClient> platformPersistenceClient)
    : platformPersistenceClient_(std::move(platformPersistenceClient)),
      recordKey_("vornik_" + migrationNamespace + "_migrations") {
  // The member is checked after it is moved in; the record key is already built by then.
  if (!platformPersistenceClient_) {
    throw platform::InvalidArgumentException(std::string("a migration store needs a platform store"));
  }
}

std::set<std::int32_t> MigrationStore::getAppliedIds() const {
  std::set<std::int32_t> ids;
  const auto text = platformPersistenceClient_->getData(recordKey_);
  // When nothing is stored there is nothing to decode; an unreadable list gives the same empty set
  // below.
  if (!text) return ids;
  if (const auto records = readRecords(*text)) {
    // Ids are collected into a set, so a duplicate id (for example the same id recorded twice)
    // counts once.
    for (const auto& record : *records) ids.insert(record.id());
  }
  return ids;
}

void MigrationStore::record(const MigrationRecord& record) {
  const auto text = platformPersistenceClient_->getData(recordKey_);
  // Missing text decodes as "[]" and gives an empty list. Unreadable text also gives an empty
  // list, so this write replaces it.
  std::vector<MigrationRecord> records = readRecords(text.value_or("[]")).value_or(std::vector<MigrationRecord>());
  records.push_back(record);
  platformPersistenceClient_->saveData(recordKey_,
                                       serialization::Json::defaults().encodeToString(recordListSerializer(), records));
}

}  // namespace vornik::sdk::migrations
