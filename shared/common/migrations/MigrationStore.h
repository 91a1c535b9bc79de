// The record of the migrations that have run, kept in the platform key-value store.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/migrations/MigrationRecord.h"

namespace vornik::sdk::persistence {
class VornikPlatformPersistenceClient;
}

namespace vornik::sdk::migrations {

/// A JSON array of MigrationRecord objects, compact, in the order recorded, kept as plain text
/// (not encrypted) under "vornik_" + namespace + "_migrations" in the platform store. Text there
/// that does not read as such an array counts as no records and is replaced by the next `record`.
///
/// Takes no lock: each `record` reads the whole list and writes it back, so one namespace must be
/// used by one run at a time (the caller's duty). Calls are synchronous, on the caller's thread.
/// Held by `std::shared_ptr`, compared by identity.
class VORNIK_SDK_EXPORT MigrationStore final {
 public:
  /// `platformPersistenceClient` must not be null (InvalidArgumentException); the store shares it.
  MigrationStore(std::string migrationNamespace,
                 std::shared_ptr<persistence::VornikPlatformPersistenceClient> platformPersistenceClient);

  /// The key of the stored list: "vornik_" + namespace + "_migrations".
  const std::string& recordKey() const { return recordKey_; }

  /// The ids of every record on file, whatever their status; empty when nothing is stored or the
  /// stored text is unreadable. Never raises for stored text.
  std::set<std::int32_t> getAppliedIds() const;

  /// Appends `record` to the stored list (a fresh list when nothing readable is stored) and
  /// stores the list.
  void record(const MigrationRecord& record);

 private:
  std::shared_ptr<persistence::VornikPlatformPersistenceClient> platformPersistenceClient_;
  std::string recordKey_;
};

}  // namespace vornik::sdk::migrations
