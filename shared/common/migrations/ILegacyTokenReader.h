// Finds a session left on the device by an earlier install of the maker's SDKs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/ClientPlatformType.h"
#include "vornik/shared/common/data/Vertical.h"
#include "vornik/shared/common/migrations/PersistedLegacySessionData.h"

namespace vornik::sdk::data {
class VornikDispatchers;
}
namespace vornik::sdk::persistence {
class VornikPlatformPersistenceClient;
}

namespace vornik::sdk::migrations {

class VORNIK_SDK_EXPORT ILegacyTokenReader {
 public:
  virtual ~ILegacyTokenReader();

  /// The legacy session for `platform` (IOS: the native SDK's, with the session object of
  /// `vertical`; REACTNATIVE: the cross-platform SDK's for `publicToken`), or nothing when there is
  /// none or it cannot be decrypted or read. Only reads; never writes or removes legacy data.
  /// `platformPersistenceClient` is accepted and not used.
  virtual asio::awaitable<std::optional<PersistedLegacySessionData>> getExistingSessionData(
      std::string publicToken, std::shared_ptr<persistence::VornikPlatformPersistenceClient> platformPersistenceClient,
      std::shared_ptr<const data::VornikDispatchers> dispatchers, data::ClientPlatformType platform,
      data::Vertical vertical) = 0;
};

}  // namespace vornik::sdk::migrations
