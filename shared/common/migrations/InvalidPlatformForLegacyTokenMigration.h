// The legacy token reader was asked for a platform whose earlier installs it cannot read.
#pragma once

#include <optional>
#include <string>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/ClientPlatformType.h"
#include "vornik/shared/common/data/VornikError.h"

namespace vornik::sdk::migrations {

/// A member of the error family with a message only: no cause, no details. The platforms are not
/// kept. Immutable; safe to read from any thread.
class VORNIK_SDK_EXPORT InvalidPlatformForLegacyTokenMigration final : public data::VornikError {
 public:
  /// Without a message: "<target> is not valid for migration on <actual>" with the entries' names.
  InvalidPlatformForLegacyTokenMigration(data::ClientPlatformType targetPlatform, data::ClientPlatformType actualPlatform,
                                         std::optional<std::string> message = std::nullopt);
  ~InvalidPlatformForLegacyTokenMigration() override;

  std::string qualifiedName() const override;
};

}  // namespace vornik::sdk::migrations
