/*
 * Defines the internal configuration's constructor. It moves each argument into its field and
 * checks nothing: null providers, any duration and any session id or time-zone text are stored as
 * they arrive.
 */
#include "vornik/shared/common/data/VornikClientConfigurationInternal.h"

#include <utility>

namespace vornik::sdk::data {

// The public token parameter has no name and is dropped; only tokenInfo carries the token on. The
// initializer list follows the field order declared in the header, which is also the order in
// which the fields are actually initialized.
VornikClientConfigurationInternal::VornikClientConfigurationInternal(
    std::string /*publicToken*/, std::shared_ptr<const EndpointOptions> endpointOptions,
    std::int32_t defaultSessionDuration, std::shared_ptr<const DeviceInfo> deviceInfo,
    std::shared_ptr<const PublicTokenInfo> tokenInfo, std::string appSessionId, std::string timezone,
    std::shared_ptr<persistence::VornikPlatformPersistenceClient> platformPersistenceClient,
    ClientPlatformType platform, std::shared_ptr<encryption::VornikEncryptionClient> encryptionClient,
    std::shared_ptr<dfp::DFPProvider> dfpProvider, std::shared_ptr<dfp::CAPTCHAProvider> captchaProvider,
    std::shared_ptr<passkeys::IPasskeyProvider> passkeyProvider,
    std::shared_ptr<biometrics::IBiometricsProvider> biometricsProvider,
    std::shared_ptr<oauth::IOAuthProvider> oAuthProvider)
    : endpointOptions_(std::move(endpointOptions)),
      defaultSessionDuration_(defaultSessionDuration),
      deviceInfo_(std::move(deviceInfo)),
      tokenInfo_(std::move(tokenInfo)),
      appSessionId_(std::move(appSessionId)),
      timezone_(std::move(timezone)),
      platformPersistenceClient_(std::move(platformPersistenceClient)),
      platform_(platform),
      encryptionClient_(std::move(encryptionClient)),
      dfpProvider_(std::move(dfpProvider)),
      captchaProvider_(std::move(captchaProvider)),
      passkeyProvider_(std::move(passkeyProvider)),
      biometricsProvider_(std::move(biometricsProvider)),
      oAuthProvider_(std::move(oAuthProvider)) {}

}  // namespace vornik::sdk::data
