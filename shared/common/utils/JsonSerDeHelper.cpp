#include "shared/common/utils/JsonSerDeHelper.h"

#include "platform/foundation/Throwable.h"
#include "shared/common/data/Ed25519KeyPair.h"
#include "shared/common/serialization/Json.h"
#include "shared/common/serialization/Serializer.h"

namespace vornik::sdk::utils {

std::string JsonSerDeHelper::encodeBiometricsAvailability(const biometrics::BiometricsAvailability& data) const {
  return serialization::Json::defaults().encodeToString(biometrics::biometricsAvailabilitySerializer(), data);
}

std::string JsonSerDeHelper::encodeEd25519KeyPair(const std::shared_ptr<const data::Ed25519KeyPair>& data) const {
  if (!data) throw platform::InvalidArgumentException(std::string("The key pair is null"));
  return serialization::Json::defaults().encodeToString(data::Ed25519KeyPair::serializer(), data);
}

}  // namespace vornik::sdk::utils
