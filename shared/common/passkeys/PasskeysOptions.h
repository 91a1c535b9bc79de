// The parts of the WebAuthn options JSON that the passkey provider reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vornik/shared/Export.h"

namespace vornik::sdk::serialization {
template <class T>
class Serializer;
}

namespace vornik::sdk::passkeys {

/// The user of a registration. Value record; immutable; any thread may read it.
/// Serial name "com.vornik.sdk.passkeys.PasskeysUser".
class VORNIK_SDK_EXPORT PasskeysUser final {
 public:
  PasskeysUser(std::string displayName, std::string id);

  const std::string& displayName() const { return displayName_; }
  const std::string& id() const { return id_; }

  PasskeysUser copy(std::string displayName, std::string id) const;
  bool operator==(const PasskeysUser& other) const = default;
  /// 31 * textHash(displayName) + textHash(id), wrapping in 32 bits.
  std::int32_t hash() const;
  /// "PasskeysUser(displayName=<displayName>, id=<id>)".
  std::string toString() const;

  /// "displayName" and "id", both required and always written. Process-wide; never destroyed.
  static const serialization::Serializer<PasskeysUser>& serializer();

 private:
  std::string displayName_;
  std::string id_;
};

/// The registration options. Value record. Serial name "com.vornik.sdk.passkeys.PasskeysRegisterResponse".
class VORNIK_SDK_EXPORT PasskeysRegisterResponse final {
 public:
  PasskeysRegisterResponse(std::string challenge, PasskeysUser user);

  const std::string& challenge() const { return challenge_; }
  const PasskeysUser& user() const { return user_; }

  PasskeysRegisterResponse copy(std::string challenge, PasskeysUser user) const;
  bool operator==(const PasskeysRegisterResponse& other) const = default;
  /// 31 * textHash(challenge) + user.hash(), wrapping in 32 bits.
  std::int32_t hash() const;
  /// "PasskeysRegisterResponse(challenge=<challenge>, user=<user's text form>)".
  std::string toString() const;

  /// "challenge" and "user", both required and always written.
  static const serialization::Serializer<PasskeysRegisterResponse>& serializer();

 private:
  std::string challenge_;
  PasskeysUser user_;
};

/// The assertion options. Value record. Serial name "com.vornik.sdk.passkeys.PasskeysAuthenticateResponse".
class VORNIK_SDK_EXPORT PasskeysAuthenticateResponse final {
 public:
  PasskeysAuthenticateResponse(std::string challenge, std::optional<std::string> userId = std::nullopt);

  const std::string& challenge() const { return challenge_; }
  const std::optional<std::string>& userId() const { return userId_; }

  PasskeysAuthenticateResponse copy(std::string challenge, std::optional<std::string> userId) const;
  bool operator==(const PasskeysAuthenticateResponse& other) const = default;
  /// 31 * textHash(challenge) + textHash(userId) (0 when absent), wrapping in 32 bits.
  std::int32_t hash() const;
  /// "PasskeysAuthenticateResponse(challenge=<challenge>, userId=<userId or null>)".
  std::string toString() const;

  /// "challenge" required; "userId" optional (absent and null both read as absent; written only
  /// when present or when defaults are written).
  static const serialization::Serializer<PasskeysAuthenticateResponse>& serializer();

 private:
  std::string challenge_;
  std::optional<std::string> userId_;
};

}  // namespace vornik::sdk::passkeys
