/*
 * Declares the resolved configuration that the core reads: the host's endpoint options, the device
 * and session facts, the platform store, the encryption client and the providers, each held by
 * shared_ptr. It has no setters. The getters return const references to the shared_ptr fields, so
 * a caller that must keep a store or provider alive copies the pointer and shares ownership. The
 * referenced types are only declared here, which keeps this header free of their definitions.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/ClientPlatformType.h"
#include "vornik/shared/common/data/DeviceInfo.h"
#include "vornik/shared/common/data/EndpointOptions.h"
#include "vornik/shared/common/data/PublicTokenInfo.h"

namespace vornik::sdk::persistence {
// A forward declaration is enough because the field holds the type through shared_ptr, which does
// not need a complete type to be declared or moved.
class VornikPlatformPersistenceClient;
}
namespace vornik::sdk::encryption {
class VornikEncryptionClient;
}
namespace vornik::sdk::dfp {
// Both DFP-side types sit in one namespace; the fields holding them may be null.
class DFPProvider;
class CAPTCHAProvider;
}  // namespace vornik::sdk::dfp
namespace vornik::sdk::passkeys {
class IPasskeyProvider;
}
namespace vornik::sdk::biometrics {
class IBiometricsProvider;
}
namespace vornik::sdk::oauth {
class IOAuthProvider;
}

namespace vornik::sdk::data {

/// The configuration as the core uses it. It owns the stores and providers it holds; they live as
/// long as it does. The constructor checks nothing; `dfpProvider` and `captchaProvider` may be null.
class VORNIK_SDK_EXPORT VornikClientConfigurationInternal final {
 public:
  /// `publicToken` is taken and dropped: the token lives on in `tokenInfo`.
  VornikClientConfigurationInternal(std::string publicToken, std::shared_ptr<const EndpointOptions> endpointOptions,
                                    std::int32_t defaultSessionDuration, std::shared_ptr<const DeviceInfo> deviceInfo,
                                    std::shared_ptr<const PublicTokenInfo> tokenInfo, std::string appSessionId,
                                    std::string timezone,
                                    std::shared_ptr<persistence::VornikPlatformPersistenceClient> platformPersistenceClient,
                                    ClientPlatformType platform,
                                    std::shared_ptr<encryption::VornikEncryptionClient> encryptionClient,
                                    std::shared_ptr<dfp::DFPProvider> dfpProvider,
                                    std::shared_ptr<dfp::CAPTCHAProvider> captchaProvider,
                                    std::shared_ptr<passkeys::IPasskeyProvider> passkeyProvider,
                                    std::shared_ptr<biometrics::IBiometricsProvider> biometricsProvider,
                                    std::shared_ptr<oauth::IOAuthProvider> oAuthProvider);

  const std::shared_ptr<const EndpointOptions>& endpointOptions() const { return endpointOptions_; }
  // Always a concrete value, unlike the optional duration in the host's configuration. This class
  // enforces no range on it.
  std::int32_t defaultSessionDuration() const { return defaultSessionDuration_; }
  const std::shared_ptr<const PublicTokenInfo>& tokenInfo() const { return tokenInfo_; }
  // Returns a reference to the stored pointer. Copy the pointer to keep the store alive beyond
  // this configuration.
  const std::shared_ptr<persistence::VornikPlatformPersistenceClient>& platformPersistenceClient() const {
    return platformPersistenceClient_;
  }
  ClientPlatformType platform() const { return platform_; }
  const std::shared_ptr<encryption::VornikEncryptionClient>& encryptionClient() const { return encryptionClient_; }
  // May be null, as the class comment allows, so callers check before use. The same holds for
  // captchaProvider().
  const std::shared_ptr<dfp::DFPProvider>& dfpProvider() const { return dfpProvider_; }
  const std::shared_ptr<dfp::CAPTCHAProvider>& captchaProvider() const { return captchaProvider_; }
  const std::shared_ptr<passkeys::IPasskeyProvider>& passkeyProvider() const { return passkeyProvider_; }
  const std::shared_ptr<biometrics::IBiometricsProvider>& biometricsProvider() const { return biometricsProvider_; }
  const std::shared_ptr<oauth::IOAuthProvider>& oAuthProvider() const { return oAuthProvider_; }

  // Core only: read by the client-information header; not part of the host's interface.
  const std::shared_ptr<const DeviceInfo>& deviceInfo() const { return deviceInfo_; }
  // Taken as given: the constructor checks neither the session id's format nor the time-zone id.
  const std::string& appSessionId() const { return appSessionId_; }
  const std::string& timezone() const { return timezone_; }

 private:
  // The constructor's initializer list relies on this order. If a field is moved here, the list
  // must be reordered to match.
  std::shared_ptr<const EndpointOptions> endpointOptions_;
  std::int32_t defaultSessionDuration_;
  std::shared_ptr<const DeviceInfo> deviceInfo_;
  std::shared_ptr<const PublicTokenInfo> tokenInfo_;
  std::string appSessionId_;
  std::string timezone_;
  std::shared_ptr<persistence::VornikPlatformPersistenceClient> platformPersistenceClient_;
  // A plain enum value; it is copied, not shared.
  ClientPlatformType platform_;
  std::shared_ptr<encryption::VornikEncryptionClient> encryptionClient_;
  std::shared_ptr<dfp::DFPProvider> dfpProvider_;
  std::shared_ptr<dfp::CAPTCHAProvider> captchaProvider_;
  std::shared_ptr<passkeys::IPasskeyProvider> passkeyProvider_;
  std::shared_ptr<biometrics::IBiometricsProvider> biometricsProvider_;
  std::shared_ptr<oauth::IOAuthProvider> oAuthProvider_;
};

}  // namespace vornik::sdk::data
