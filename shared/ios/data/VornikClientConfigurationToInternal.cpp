// The composition root: the host's configuration turned into the objects the core runs on.
#include <memory>
#include <string>
#include <utility>

#include "vornik/platform/device/TimeZone.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/UUID.h"
#include "vornik/shared/common/data/PublicTokenInfo.h"
#include "vornik/shared/common/data/VornikClientConfiguration.h"
#include "vornik/shared/common/data/VornikClientConfigurationInternal.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/shared/ios/biometrics/BiometricsProvider.h"
#include "vornik/shared/ios/data/DeviceInfoReader.h"
#include "vornik/shared/ios/dfp/CAPTCHAProviderImpl.h"
#include "vornik/shared/ios/dfp/DFPProviderImpl.h"
#include "vornik/shared/ios/oauth/OAuthProvider.h"
#include "vornik/shared/ios/passkeys/PasskeyProvider.h"

namespace vornik::sdk::data {
namespace {

// Used when the configuration sets no default session duration.
constexpr std::int32_t kDefaultSessionDuration = 5;

// The system zone's name, or "GMT" when the platform reports no system zone.
std::string systemTimeZoneId() {
  const auto zone = platform::device::TimeZone::system();
  return zone ? zone->name() : "GMT";
}

}  // namespace

// Each call builds a fresh set of collaborators, reads the device facts anew and draws a new
// session id. Two calls therefore give separate objects over the same persistence file name.
std::shared_ptr<const VornikClientConfigurationInternal> VornikClientConfiguration::toInternal() const {
  // The biometrics provider, the OAuth provider and the result share this one encryption client;
  // the biometrics provider and the result also share one store.
  auto encryptionClient = std::make_shared<encryption::VornikEncryptionClient>();
  auto platformStore = std::make_shared<persistence::VornikPlatformPersistenceClient>(persistenceFileName_);
  const std::int32_t sessionDuration = defaultSessionDuration_.value_or(kDefaultSessionDuration);
  auto deviceInfo = deviceInfoFrom(currentDeviceFacts());
  // The platform type is fixed here and is not read from the device.
  const ClientPlatformType platformType = ClientPlatformType::IOS;

  // Configures the process-wide native DFP provider with the token as given, checked or not.
  auto dfpProvider = std::make_shared<dfp::DFPProviderImpl>(publicToken_, endpointOptions_->dfppaDomain());
  auto captchaProvider = std::make_shared<dfp::CAPTCHAProviderImpl>();

  auto passkeyProvider = std::make_shared<passkeys::PasskeyProvider>();
  auto biometricsProvider = std::make_shared<biometrics::BiometricsProvider>(encryptionClient, platformStore);

  // The OAuth provider gets the bundle identifier, or kUnknownBundleId when the platform gives
  // none.
  auto oAuthProvider = std::make_shared<oauth::OAuthProvider>(platform::mainBundleIdentifier().value_or(kUnknownBundleId),
                                                              encryptionClient);

  // The token is checked only now, after everything above was built.
  auto tokenInfo = std::make_shared<const PublicTokenInfo>(getPublicTokenInfo(publicToken_));
  // A new random session id is drawn on each conversion.
  std::string appSessionId = platform::randomUUIDString();
  std::string timezone = systemTimeZoneId();

  // Arguments are positional and must follow the parameter order of the
  // VornikClientConfigurationInternal constructor.
  return std::make_shared<const VornikClientConfigurationInternal>(
      publicToken_, endpointOptions_, sessionDuration, std::move(deviceInfo), std::move(tokenInfo),
      std::move(appSessionId), std::move(timezone), std::move(platformStore), platformType,
      std::move(encryptionClient), std::move(dfpProvider), std::move(captchaProvider), std::move(passkeyProvider),
      std::move(biometricsProvider), std::move(oAuthProvider));
}

}  // namespace vornik::sdk::data
