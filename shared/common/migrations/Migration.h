// A data migration that the host brings and the runner runs once.
#pragma once

#include <cstdint>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/migrations/MigrationResult.h"

namespace vornik::sdk::migrations {

/// Implemented by the host. The runner calls the operations in the caller's task context, one
/// migration at a time: first `isApplicable`, then `run` only when that answered true. A failure
/// raised by either is recorded as FAILED and the run goes on with the next migration. When the
/// caller's task is cancelled, the migration under way is recorded (FAILED when the cancellation
/// reached it as a failure) and the run ends with the cancellation: the later migrations are not
/// asked and run next time.
class VORNIK_SDK_EXPORT Migration {
 public:
  virtual ~Migration();

  /// The migration's id: migrations run in ascending id order, and an id on record never runs
  /// again. A failure raised here ends the run.
  virtual std::int32_t id() const = 0;
  /// Whether the migration has anything to do; false records it as SKIPPED ("not applicable").
  virtual asio::awaitable<bool> isApplicable() = 0;
  /// Does the work and answers the outcome to record.
  virtual asio::awaitable<MigrationResult> run() = 0;
};

}  // namespace vornik::sdk::migrations
