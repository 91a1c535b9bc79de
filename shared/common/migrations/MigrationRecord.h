// One line of the migration record: which migration, when, and how it ended.
#pragma once

#include <cstdint>
#include <string>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/migrations/MigrationStatus.h"

namespace vornik::sdk::serialization {
template <class T>
class Serializer;
}

namespace vornik::sdk::migrations {

/// Value record; immutable, readable from any thread. Serial name
/// "com.vornik.sdk.migrations.MigrationRecord".
class VORNIK_SDK_EXPORT MigrationRecord final {
 public:
  /// `appliedAt`: milliseconds since the Unix epoch (UTC) when the outcome was recorded.
  MigrationRecord(std::int32_t id, std::int64_t appliedAt, MigrationStatus status)
      : id_(id), appliedAt_(appliedAt), status_(status) {}

  std::int32_t id() const { return id_; }
  std::int64_t appliedAt() const { return appliedAt_; }
  MigrationStatus status() const { return status_; }

  MigrationRecord copy(std::int32_t id, std::int64_t appliedAt, MigrationStatus status) const {
    return MigrationRecord(id, appliedAt, status);
  }
  bool operator==(const MigrationRecord&) const = default;
  /// Combines the id, the two halves of `appliedAt` (high XOR low) and the status's name hash.
  std::int32_t hash() const;
  /// "MigrationRecord(id=1, appliedAt=1700000000000, status=SUCCESS)".
  std::string toString() const;

  /// Keys "id", "appliedAt" and "status" (the entry's name), all required, written in that order.
  /// Decoding raises MissingFieldException or JsonDecodingException (an unknown status name
  /// included). Process-wide; never destroyed.
  static const serialization::Serializer<MigrationRecord>& serializer();

 private:
  std::int32_t id_;
  std::int64_t appliedAt_;
  MigrationStatus status_;
};

}  // namespace vornik::sdk::migrations
