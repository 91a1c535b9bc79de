/*
 * Builds the error raised when a legacy session is sought for an unsupported platform, deriving a
 * default message from the names of the two platforms.
 */
#include "vornik/shared/common/migrations/InvalidPlatformForLegacyTokenMigration.h"

#include <utility>

namespace vornik::sdk::migrations {

// Only nullopt brings the default, so an empty message is kept as given; with target IOS and
// actual REACTNATIVE the default reads "IOS is not valid for migration on REACTNATIVE".
InvalidPlatformForLegacyTokenMigration::InvalidPlatformForLegacyTokenMigration(data::ClientPlatformType targetPlatform,
                                                                               data::ClientPlatformType actualPlatform,
                                                                               std::optional<std::string> message)
    : VornikError(message ? std::move(message)
                          : std::optional<std::string>(std::string(data::name(targetPlatform)) +
                                                       " is not valid for migration on " +
                                                       std::string(data::name(actualPlatform))),
                  nullptr) {}

InvalidPlatformForLegacyTokenMigration::~InvalidPlatformForLegacyTokenMigration() = default;

std::string InvalidPlatformForLegacyTokenMigration::qualifiedName() const {
  return "com.vornik.sdk.migrations.InvalidPlatformForLegacyTokenMigration";
}

}  // namespace vornik::sdk::migrations
