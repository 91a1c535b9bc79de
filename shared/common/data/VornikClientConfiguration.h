#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/EndpointOptions.h"

namespace vornik::sdk::data {

/// Name of the platform key-value store when the host gives none.
inline constexpr const char kDefaultPersistenceFileName[] = "VORNIK_PERSISTED_DATA";

/// What the host supplies to configure the core. Plain record: nothing is checked here; the public
/// token is checked when the configuration is turned into its internal form.
class VORNIK_SDK_EXPORT VornikClientConfiguration final {
 public:
  /// Default endpoint options, no session duration, the default store name.
  explicit VornikClientConfiguration(std::string publicToken);
  VornikClientConfiguration(std::string publicToken, std::shared_ptr<const EndpointOptions> endpointOptions);
  VornikClientConfiguration(std::string publicToken, std::int32_t defaultSessionDuration);
  /// Default endpoint options and no session duration; the store takes the given suite name.
  VornikClientConfiguration(std::string publicToken, std::string nsUserDefaultsSuiteName);
  /// The primary constructor; a null `endpointOptions` means the default options.
  VornikClientConfiguration(std::string publicToken, std::shared_ptr<const EndpointOptions> endpointOptions,
                            std::optional<std::int32_t> defaultSessionDuration, std::string persistenceFileName);

  // Read by the core when it builds the internal configuration.
  const std::string& publicToken() const { return publicToken_; }
  const std::shared_ptr<const EndpointOptions>& endpointOptions() const { return endpointOptions_; }
  std::optional<std::int32_t> defaultSessionDuration() const { return defaultSessionDuration_; }
  const std::string& persistenceFileName() const { return persistenceFileName_; }

 private:
  std::string publicToken_;
  std::shared_ptr<const EndpointOptions> endpointOptions_;
  std::optional<std::int32_t> defaultSessionDuration_;
  std::string persistenceFileName_;
};

}  // namespace vornik::sdk::data
