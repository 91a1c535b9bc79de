// Values that the core hands to the host, written as JSON text.
#pragma once

#include <memory>
#include <string>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/biometrics/BiometricsAvailability.h"
#include "vornik/shared/common/migrations/PersistedLegacySessionData.h"
#include "vornik/shared/common/oauth/OAuthProviderType.h"
#include "vornik/shared/common/oauth/OAuthResult.h"

namespace vornik::sdk::data {
class Ed25519KeyPair;
}

namespace vornik::sdk::utils {

/// Writes values with the serializer library's default settings (compact, fields in declaration
/// order, optional fields at their default left out, absent nullable fields written as null, byte
/// arrays as arrays of signed 8-bit numbers, closed families tagged with "type" first). Holds no
/// state: any thread may use one instance, or several. Identity equality.
class VORNIK_SDK_EXPORT JsonSerDeHelper final {
 public:
  /// The family's tagged form, also for a value that holds a single case:
  /// {"type":"com.vornik.sdk.biometrics.BiometricsAvailability.Unavailable","reason":null,"code":-7}.
  /// Raises serialization::SerializationException for a text that is not valid UTF-8.
  std::string encodeBiometricsAvailability(const biometrics::BiometricsAvailability& data) const;

  /// {"publicKey":[...],"privateKey":[...]} and "encryptedPrivateKey" when the pair has one. The
  /// private key is written in full. Raises platform::InvalidArgumentException for a null pair.
  std::string encodeEd25519KeyPair(const std::shared_ptr<const data::Ed25519KeyPair>& data) const;

  /// {"token":"t","sessionDataString":null}: both keys always, the second as null when absent.
  /// Raises serialization::SerializationException for a text that is not valid UTF-8.
  std::string encodePersistedLegacySessionData(const migrations::PersistedLegacySessionData& data) const;

  /// The family's tagged form, also for a value that holds a single case:
  /// {"type":"com.vornik.sdk.oauth.OAuthResult.IDToken","token":"t","nonce":"n"} ("name" only when
  /// present). Raises serialization::SerializationException for a text that is not valid UTF-8.
  std::string encodeOAuthResult(const oauth::OAuthResult& data) const;

  /// Reads a JSON string literal holding an entry name exactly ("\"GOOGLE\""). Raises the
  /// serializer's JsonDecodingException for text that is not JSON, not a string, or no entry name.
  oauth::OAuthProviderType decodeOAuthProviderType(const std::string& data) const;
};

}  // namespace vornik::sdk::utils
