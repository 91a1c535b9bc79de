// The session state that the earlier cross-platform SDK stored, as far as the core reads it.
#pragma once

#include <string>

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

 private:
  std::string sessionToken_;
};

}  // namespace vornik::sdk::data
