// Serializer of Ed25519 key pairs.
#pragma once

#include <memory>
#include <string_view>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/Ed25519KeyPair.h"
#include "vornik/shared/common/serialization/Serializer.h"

namespace vornik::sdk::serialization {

/// "publicKey", "privateKey" (required, always written), "encryptedPrivateKey" (optional, absent
/// means none; written when present or when defaults are written). Bytes as signed 8-bit numbers.
class VORNIK_SDK_EXPORT Ed25519KeyPairSerializer final
    : public Serializer<std::shared_ptr<const data::Ed25519KeyPair>> {
 public:
  static const Ed25519KeyPairSerializer& instance();
  std::string_view serialName() const override { return "com.vornik.sdk.data.Ed25519KeyPair"; }
  JsonElement encode(const std::shared_ptr<const data::Ed25519KeyPair>& value, const Json& json) const override;
  std::shared_ptr<const data::Ed25519KeyPair> decode(const JsonElement& element, const Json& json) const override;
};

}  // namespace vornik::sdk::serialization
