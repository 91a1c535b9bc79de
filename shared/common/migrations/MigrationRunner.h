// Runs the host's migrations that have not run yet, in id order, and records each outcome.
#pragma once

#include <memory>
#include <vector>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/migrations/Migration.h"
#include "vornik/shared/common/migrations/MigrationStore.h"

namespace vornik::sdk::migrations {

/// Keeps the migrations and the store it was given, unchanged; nothing between runs. Held by
/// `std::shared_ptr`, compared by identity.
class VORNIK_SDK_EXPORT MigrationRunner final {
 public:
  /// `store` must not be null (InvalidArgumentException).
  MigrationRunner(std::vector<std::shared_ptr<Migration>> migrations, std::shared_ptr<MigrationStore> store);

  const std::vector<std::shared_ptr<Migration>>& migrations() const { return migrations_; }
  const std::shared_ptr<MigrationStore>& store() const { return store_; }

  /// Reads the applied ids once, then takes the migrations in ascending id order (a stable sort:
  /// equal ids keep their order) and, for each id not on record, records SKIPPED when
  /// `isApplicable` answers false, else the status of what `run` answers; a failure of either is
  /// recorded as FAILED and the run goes on. Runs in the caller's task context, one migration at
  /// a time, each outcome recorded before the next starts.
  ///
  /// A cancellation of the caller ends the run once the outcome of the migration under way is
  /// recorded (FAILED when the cancellation reached it as a failure), with CancellationException,
  /// also when that migration was the last; the later migrations stay off the record and run in
  /// a later run.
  ///
  /// Raises, ending the run with the records written so far kept: what a migration's `id` raises,
  /// InvalidArgumentException for a null migration, a failure of the store, and fatal errors
  /// (out of memory) from a migration, which are never recorded.
  asio::awaitable<void> runPendingMigrations() const;

 private:
  std::vector<std::shared_ptr<Migration>> migrations_;
  std::shared_ptr<MigrationStore> store_;
};

}  // namespace vornik::sdk::migrations
