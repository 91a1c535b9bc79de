#include "vornik/shared/common/serialization/Ed25519KeyPairSerializer.h"

#include <array>
#include <utility>

#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/ObjectCodec.h"

namespace vornik::sdk::serialization {
namespace {

constexpr std::string_view kPublicKey = "publicKey";
constexpr std::string_view kPrivateKey = "privateKey";
constexpr std::string_view kEncryptedPrivateKey = "encryptedPrivateKey";
constexpr std::array<std::string_view, 3> kKeys = {kPublicKey, kPrivateKey, kEncryptedPrivateKey};

}  // namespace

const Ed25519KeyPairSerializer& Ed25519KeyPairSerializer::instance() {
  static const auto* const serializer = new Ed25519KeyPairSerializer();
  return *serializer;
}

JsonElement Ed25519KeyPairSerializer::encode(const std::shared_ptr<const data::Ed25519KeyPair>& value,
                                             const Json& json) const {
  if (!value) return nullptr;
  const auto& bytes = ByteArraySerializer::instance();
  ObjectWriter out(json);
  out.required(kPublicKey, bytes, value->publicKey());
  out.required(kPrivateKey, bytes, value->privateKey());
  out.nullable(kEncryptedPrivateKey, bytes, value->encryptedPrivateKey(), !value->encryptedPrivateKey());
  return std::move(out).finish();
}

std::shared_ptr<const data::Ed25519KeyPair> Ed25519KeyPairSerializer::decode(const JsonElement& element,
                                                                             const Json& json) const {
  const auto& bytes = ByteArraySerializer::instance();
  ObjectReader in(element, json, serialName(), kKeys);
  auto publicKey = in.required(kPublicKey, bytes);
  auto privateKey = in.required(kPrivateKey, bytes);
  auto encryptedPrivateKey = in.nullable<std::vector<std::uint8_t>>(kEncryptedPrivateKey, bytes, std::nullopt);
  in.finish();
  return std::make_shared<const data::Ed25519KeyPair>(std::move(*publicKey), std::move(*privateKey),
                                                      std::move(encryptedPrivateKey));
}

}  // namespace vornik::sdk::serialization
