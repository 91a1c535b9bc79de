// Field table of Ed25519 key pairs; bytes as signed 8-bit numbers.
#include <memory>

#include "vornik/shared/common/data/Ed25519KeyPair.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::sdk::data {

// Builds the key-pair table once on first call; every later call returns the same object.
const serialization::Serializer<std::shared_ptr<const Ed25519KeyPair>>& Ed25519KeyPair::serializer() {
  using namespace serialization;
  // Every key travels as an array of signed numbers, so byte 0x80 appears as -128.
  const auto& bytes = ByteArraySerializer::instance();
  // publicKey and privateKey must be present, while encryptedPrivateKey may be a JSON null.
  static const platform::NoDestructor serializer(recordSerializer<std::shared_ptr<const Ed25519KeyPair>>(
      "com.vornik.sdk.data.Ed25519KeyPair",  //
      required("publicKey", &Ed25519KeyPair::publicKey, bytes),
      required("privateKey", &Ed25519KeyPair::privateKey, bytes),
      nullable("encryptedPrivateKey", &Ed25519KeyPair::encryptedPrivateKey, bytes)));
  return *serializer;
}

}  // namespace vornik::sdk::data
