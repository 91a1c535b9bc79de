#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/EndpointOptions.h"

namespace vornik::sdk::data {

class VornikClientConfigurationInternal;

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

  /// Builds the internal configuration, on the calling thread, in this order: the encryption
  /// client (fetching the master key, which the native manager creates when none can be read),
  /// the platform store of `persistenceFileName`, the session duration (5 when none was given),
  /// the device information read from the platform, the platform IOS, the DFP provider (which
  /// configures the process-wide native DFP provider with the unchecked public token and the
  /// telemetry domain), the CAPTCHA, passkey, biometrics and OAuth providers (the OAuth one for the
  /// main bundle's identifier, or "unknown_bundle_id"), then checks the public token, draws a
  /// fresh version-4 session id and reads the system's time-zone id ("GMT" when the system names
  /// none the zone database knows). Every call builds new objects; this configuration is not
  /// changed.
  ///
  /// Raises the encryption client's VornikEncryptionError when the master key can be neither read
  /// nor created (nothing else is built then), and platform::InvalidArgumentException
  /// "Invalid public token provided: <token>" for a malformed token, after everything before the
  /// check was built (the master key stays stored and the native DFP provider stays configured
  /// with that token); platform::IllegalStateException when the platform gives no store for the
  /// persistence name.
  std::shared_ptr<const VornikClientConfigurationInternal> toInternal() const;

 private:
  std::string publicToken_;
  std::shared_ptr<const EndpointOptions> endpointOptions_;
  std::optional<std::int32_t> defaultSessionDuration_;
  std::string persistenceFileName_;
};

}  // namespace vornik::sdk::data
