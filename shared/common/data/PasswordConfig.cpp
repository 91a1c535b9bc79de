/*
 * Implements PasswordConfig as a plain record. hash and toString come from the object's address,
 * so two configs with equal numbers still differ. serializer returns the process-wide instance
 * declared with the bootstrap-response serializers.
 */
#include "vornik/shared/common/data/PasswordConfig.h"

#include "vornik/shared/common/data/HashCode.h"
#include "vornik/shared/common/serialization/BootstrapResponseSerializer.h"

namespace vornik::sdk::data {

PasswordConfig::PasswordConfig(std::int32_t ludsComplexity, std::int32_t ludsMinimumCount)
    : ludsComplexity_(ludsComplexity), ludsMinimumCount_(ludsMinimumCount) {}

std::int32_t PasswordConfig::hash() const { return identityHash(this); }

std::string PasswordConfig::toString() const { return objectText("com.vornik.sdk.data.PasswordConfig", this); }

const serialization::Serializer<std::shared_ptr<const PasswordConfig>>& PasswordConfig::serializer() {
  return serialization::PasswordConfigSerializer::instance();
}

}  // namespace vornik::sdk::data
