/*
 * Each method hands one value to the default-settings Json together with that type's serializer
 * and returns the resulting text. One method instead reads a provider type back from JSON text.
 * Nothing is kept between calls.
 */
#include "vornik/shared/common/utils/JsonSerDeHelper.h"

#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/data/Ed25519KeyPair.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/Serializer.h"

namespace vornik::sdk::utils {

std::string JsonSerDeHelper::encodeBiometricsAvailability(const biometrics::BiometricsAvailability& data) const {
  return serialization::Json::defaults().encodeToString(biometrics::biometricsAvailabilitySerializer(), data);
}

std::string JsonSerDeHelper::encodeEd25519KeyPair(const std::shared_ptr<const data::Ed25519KeyPair>& data) const {
  // A null pointer is refused here with InvalidArgumentException before any serializer runs.
  if (!data) throw platform::InvalidArgumentException(std::string("The key pair is null"));
  return serialization::Json::defaults().encodeToString(data::Ed25519KeyPair::serializer(), data);
}

std::string JsonSerDeHelper::encodePersistedLegacySessionData(
    const migrations::PersistedLegacySessionData& data) const {
  return serialization::Json::defaults().encodeToString(migrations::PersistedLegacySessionData::serializer(), data);
}

std::string JsonSerDeHelper::encodeOAuthResult(const oauth::OAuthResult& data) const {
  return serialization::Json::defaults().encodeToString(oauth::oauthResultSerializer(), data);
}

oauth::OAuthProviderType JsonSerDeHelper::decodeOAuthProviderType(const std::string& data) const {
  // The enum serializer reads a JSON string, so the input must include the quotes. A bare GOOGLE
  // is not valid JSON and fails.
  return serialization::Json::defaults().decodeFromString(
      serialization::EnumSerializer<oauth::OAuthProviderType>::instance(), data);
}

}  // namespace vornik::sdk::utils
