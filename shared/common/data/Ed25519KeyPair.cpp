#include "vornik/shared/common/data/Ed25519KeyPair.h"

#include <utility>

#include "vornik/shared/common/data/HashCode.h"
#include "vornik/shared/common/serialization/Ed25519KeyPairSerializer.h"

namespace vornik::sdk::data {

Ed25519KeyPair::Ed25519KeyPair(std::vector<std::uint8_t> publicKey, std::vector<std::uint8_t> privateKey,
                               std::optional<std::vector<std::uint8_t>> encryptedPrivateKey)
    : publicKey_(std::move(publicKey)),
      privateKey_(std::move(privateKey)),
      encryptedPrivateKey_(std::move(encryptedPrivateKey)) {}

std::int32_t Ed25519KeyPair::hash() const { return identityHash(this); }

std::string Ed25519KeyPair::toString() const { return objectText("com.vornik.sdk.data.Ed25519KeyPair", this); }

const serialization::Serializer<std::shared_ptr<const Ed25519KeyPair>>& Ed25519KeyPair::serializer() {
  return serialization::Ed25519KeyPairSerializer::instance();
}

}  // namespace vornik::sdk::data
