/*
 * Gives the outcome variant its text form and maps each alternative to the status that records it.
 */
#include "vornik/shared/common/migrations/MigrationResult.h"

#include "vornik/platform/foundation/Throwable.h"

namespace vornik::sdk::migrations {

std::string MigrationFailed::toString() const {
  return "Failed(error=" + platform::describeException(error_) + ")";
}

std::string toString(const MigrationResult& result) {
  return std::visit([](const auto& value) { return value.toString(); }, result);
}

MigrationStatus statusOf(const MigrationResult& result) {
  // The indexes follow the variant's order: Success, Skipped, Failed. Reordering the alternatives
  // would change this mapping without a compile error.
  switch (result.index()) {
    case 0:
      return MigrationStatus::SUCCESS;
    case 1:
      return MigrationStatus::SKIPPED;
    default:
      return MigrationStatus::FAILED;
  }
}

}  // namespace vornik::sdk::migrations
