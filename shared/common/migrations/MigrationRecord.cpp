/*
 * Implements the record's hash, text form and serializer; the serializer maps the three accessors
 * to JSON keys and is built once, on first use.
 */
#include "vornik/shared/common/migrations/MigrationRecord.h"

#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/shared/common/data/HashCode.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"

namespace vornik::sdk::migrations {

std::int32_t MigrationRecord::hash() const {
  // The cast to unsigned makes the shift below fill with zeros, so a negative appliedAt cannot
  // sign-fill.
  const auto bits = static_cast<std::uint64_t>(appliedAt_);
  // XOR folds the high half into the low one, and the truncation keeps 32 bits: 0x100000002 gives
  // 1 ^ 2 = 3.
  const auto appliedAtHash = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits ^ (bits >> 32)));
  return data::combineHash(data::combineHash(id_, appliedAtHash), data::enumHash(status_));
}

std::string MigrationRecord::toString() const {
  return "MigrationRecord(id=" + std::to_string(id_) + ", appliedAt=" + std::to_string(appliedAt_) +
         ", status=" + std::string(data::name(status_)) + ")";
}

const serialization::Serializer<MigrationRecord>& MigrationRecord::serializer() {
  using namespace serialization;
  // The function-local static is initialised once, with the thread safety the language gives;
  // NoDestructor keeps it alive through static destruction, so late callers still find it.
  static const platform::NoDestructor serializer(recordSerializer<MigrationRecord>(
      "com.vornik.sdk.migrations.MigrationRecord",  //
      required("id", &MigrationRecord::id, Int32Serializer::instance()),
      required("appliedAt", &MigrationRecord::appliedAt, Int64Serializer::instance()),
      required("status", &MigrationRecord::status, EnumSerializer<MigrationStatus>::instance())));
  return *serializer;
}

}  // namespace vornik::sdk::migrations
