#include "vornik/shared/common/data/Ed25519KeyPair.h"

#include <string.h>  // explicit_bzero

#include <utility>

#include "vornik/shared/common/data/HashCode.h"

namespace vornik::sdk::data {

Ed25519KeyPair::Ed25519KeyPair(std::vector<std::uint8_t> publicKey, std::vector<std::uint8_t> privateKey,
                               std::optional<std::vector<std::uint8_t>> encryptedPrivateKey)
    : publicKey_(std::move(publicKey)),
      privateKey_(std::move(privateKey)),
      encryptedPrivateKey_(std::move(encryptedPrivateKey)) {}

// The key's vector is the record's own and never grows, so its one buffer is all there is to wipe.
Ed25519KeyPair::~Ed25519KeyPair() {
  if (privateKey_.capacity() != 0) explicit_bzero(privateKey_.data(), privateKey_.capacity());
}

std::int32_t Ed25519KeyPair::hash() const { return identityHash(this); }

std::string Ed25519KeyPair::toString() const { return objectText("com.vornik.sdk.data.Ed25519KeyPair", this); }

}  // namespace vornik::sdk::data
