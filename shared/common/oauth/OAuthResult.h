// The outcome of a sign-in, handed to the host as one value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "vornik/shared/Export.h"

namespace vornik::sdk::serialization {
template <class T>
class Serializer;
}

namespace vornik::sdk::oauth {

/// The token of a browser sign-in's callback URL. Value record; immutable.
class VORNIK_SDK_EXPORT ClassicToken final {
 public:
  static constexpr const char kSerialName[] = "com.vornik.sdk.oauth.OAuthResult.ClassicToken";
  explicit ClassicToken(std::string token) : token_(std::move(token)) {}
  const std::string& token() const { return token_; }
  ClassicToken copy(std::string token) const { return ClassicToken(std::move(token)); }
  bool operator==(const ClassicToken&) const = default;
  std::int32_t hash() const;
  /// "ClassicToken(token=<token>)".
  std::string toString() const;
  /// "token" required. Process-wide; never destroyed.
  static const serialization::Serializer<ClassicToken>& serializer();

 private:
  std::string token_;
};

/// The identity token of Sign in with Apple with the unhashed nonce. Value record; immutable.
class VORNIK_SDK_EXPORT IDToken final {
 public:
  static constexpr const char kSerialName[] = "com.vornik.sdk.oauth.OAuthResult.IDToken";
  IDToken(std::string token, std::string nonce, std::optional<std::string> name = std::nullopt)
      : token_(std::move(token)), nonce_(std::move(nonce)), name_(std::move(name)) {}
  const std::string& token() const { return token_; }
  const std::string& nonce() const { return nonce_; }
  const std::optional<std::string>& name() const { return name_; }
  IDToken copy(std::string token, std::string nonce, std::optional<std::string> name) const {
    return IDToken(std::move(token), std::move(nonce), std::move(name));
  }
  bool operator==(const IDToken&) const = default;
  std::int32_t hash() const;
  /// "IDToken(token=<token>, nonce=<nonce>, name=<name or null>)".
  std::string toString() const;
  /// "token" and "nonce" required, "name" optional (left out when absent, unless defaults are
  /// written). Process-wide; never destroyed.
  static const serialization::Serializer<IDToken>& serializer();

 private:
  std::string token_;
  std::string nonce_;
  std::optional<std::string> name_;
};

/// A failed sign-in, with a message for the host. Value record; immutable.
class VORNIK_SDK_EXPORT Error final {
 public:
  static constexpr const char kSerialName[] = "com.vornik.sdk.oauth.OAuthResult.Error";
  explicit Error(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }
  Error copy(std::string message) const { return Error(std::move(message)); }
  bool operator==(const Error&) const = default;
  std::int32_t hash() const;
  /// "Error(message=<message>)".
  std::string toString() const;
  /// "message" required. Process-wide; never destroyed.
  static const serialization::Serializer<Error>& serializer();

 private:
  std::string message_;
};

/// The family. Serial name "com.vornik.sdk.oauth.OAuthResult".
using OAuthResult = std::variant<ClassicToken, IDToken, Error>;

/// The family's serializer: one JSON object per value, "type" with the case's serial name first,
/// then the case's keys. Decoding raises serialization's JsonDecodingException for an unknown or
/// missing tag and MissingFieldException for a missing required key. Process-wide; never destroyed.
VORNIK_SDK_EXPORT const serialization::Serializer<OAuthResult>& oauthResultSerializer();

/// The text form and hash of any member of the family.
VORNIK_SDK_EXPORT std::string toString(const OAuthResult& value);
VORNIK_SDK_EXPORT std::int32_t hash(const OAuthResult& value);

}  // namespace vornik::sdk::oauth
