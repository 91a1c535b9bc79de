// A signed-in session left by an earlier install of the maker's native or cross-platform SDK.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vornik/shared/Export.h"

namespace vornik::sdk::serialization {
template <class T>
class Serializer;
}

namespace vornik::sdk::migrations {

/// Value record; immutable, readable from any thread. Serial name
/// "com.vornik.sdk.migrations.PersistedLegacySessionData".
class VORNIK_SDK_EXPORT PersistedLegacySessionData final {
 public:
  /// `sessionDataString`: the native SDK's stored session object, decrypted; nothing for the
  /// cross-platform SDK.
  PersistedLegacySessionData(std::string token, std::optional<std::string> sessionDataString)
      : token_(std::move(token)), sessionDataString_(std::move(sessionDataString)) {}

  const std::string& token() const { return token_; }
  const std::optional<std::string>& sessionDataString() const { return sessionDataString_; }

  PersistedLegacySessionData copy(std::string token, std::optional<std::string> sessionDataString) const {
    return PersistedLegacySessionData(std::move(token), std::move(sessionDataString));
  }
  bool operator==(const PersistedLegacySessionData&) const = default;
  /// 31 * textHash(token) + textHash(sessionDataString) (0 when absent), wrapping in 32 bits.
  std::int32_t hash() const;
  /// "PersistedLegacySessionData(token=<token>, sessionDataString=<value or null>)".
  std::string toString() const;

  /// Keys "token" and "sessionDataString", both required when read (the second may be null) and
  /// both always written, the second as null when absent. Process-wide; never destroyed.
  static const serialization::Serializer<PersistedLegacySessionData>& serializer();

 private:
  std::string token_;
  std::optional<std::string> sessionDataString_;
};

}  // namespace vornik::sdk::migrations
