// The session state that the earlier cross-platform SDK stored, as far as the core reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "vornik/platform/foundation/SecretBytes.h"

namespace vornik::sdk::serialization {
template <class T>
class Serializer;
}

namespace vornik::sdk::data {

/// Value record, internal to the legacy token reader; immutable. Serial name "com.vornik.sdk.data.ReactNativeSessionState".
class ReactNativeSessionState final {
 public:
  explicit ReactNativeSessionState(std::string sessionToken) : sessionToken_(std::move(sessionToken)) {}

  const std::string& sessionToken() const { return sessionToken_; }

  bool operator==(const ReactNativeSessionState&) const = default;
  /// "ReactNativeSessionState(sessionToken=<token>)".
  std::string toString() const { return "ReactNativeSessionState(sessionToken=" + sessionToken_ + ")"; }

  /// One required key, "session_token" (text). Process-wide; never destroyed.
  static const serialization::Serializer<ReactNativeSessionState>& serializer();

  /// The session token of the state text `state`, as `serializer()` decodes it with unknown keys
  /// ignored and lenient primitives (a number or boolean reads as its JSON literal), or nothing
  /// where that decoding fails. Read straight into storage that is wiped when freed: no character
  /// of the text passes through a parser's buffers.
  static std::optional<platform::SecretBytes> readSessionToken(std::span<const std::uint8_t> state);

 private:
  std::string sessionToken_;
};

}  // namespace vornik::sdk::data
