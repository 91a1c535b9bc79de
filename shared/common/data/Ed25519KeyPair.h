// An Ed25519 key pair, optionally with the private key encrypted under the master key.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vornik/shared/Export.h"

namespace vornik::sdk::serialization {
template <class T>
class Serializer;
}

namespace vornik::sdk::data {

/// Plain record: held by `std::shared_ptr<const Ed25519KeyPair>` and compared by identity.
/// Immutable; any thread may read it. Serial name "com.vornik.sdk.data.Ed25519KeyPair".
/// The private key's bytes are wiped when the pair dies; the pair takes over the vector it is
/// given, so a moved-in key leaves no other copy.
class VORNIK_SDK_EXPORT Ed25519KeyPair final {
 public:
  Ed25519KeyPair(std::vector<std::uint8_t> publicKey, std::vector<std::uint8_t> privateKey,
                 std::optional<std::vector<std::uint8_t>> encryptedPrivateKey = std::nullopt);
  Ed25519KeyPair(const Ed25519KeyPair&) = default;
  Ed25519KeyPair& operator=(const Ed25519KeyPair&) = delete;
  ~Ed25519KeyPair();

  const std::vector<std::uint8_t>& publicKey() const { return publicKey_; }
  const std::vector<std::uint8_t>& privateKey() const { return privateKey_; }
  const std::optional<std::vector<std::uint8_t>>& encryptedPrivateKey() const { return encryptedPrivateKey_; }

  /// Identity hash and default object text.
  std::int32_t hash() const;
  std::string toString() const;

  /// Keys "publicKey" and "privateKey" (required), "encryptedPrivateKey" (optional, absent means
  /// none); bytes as signed 8-bit numbers. Process-wide; never destroyed.
  static const serialization::Serializer<std::shared_ptr<const Ed25519KeyPair>>& serializer();

 private:
  std::vector<std::uint8_t> publicKey_;
  std::vector<std::uint8_t> privateKey_;
  std::optional<std::vector<std::uint8_t>> encryptedPrivateKey_;
};

}  // namespace vornik::sdk::data
