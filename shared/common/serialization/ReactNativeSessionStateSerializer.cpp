// Field table of the earlier cross-platform SDK's session state.
#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/foundation/SecretJson.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/data/ReactNativeSessionState.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"

namespace vornik::sdk::data {
namespace {

// A single constant for the key, shared by the field table and by readSessionToken, so that both
// read the same member.
constexpr std::string_view kSessionTokenKey = "session_token";

}  // namespace

const serialization::Serializer<ReactNativeSessionState>& ReactNativeSessionState::serializer() {
  using namespace serialization;
  static const platform::NoDestructor serializer(recordSerializer<ReactNativeSessionState>(
      "com.vornik.sdk.data.ReactNativeSessionState",
      required(kSessionTokenKey, &ReactNativeSessionState::sessionToken, StringSerializer::instance())));
  return *serializer;
}

// Returns the token's text, or an empty optional when the state cannot be read or holds no usable
// token. It never lets the reader's InvalidArgumentException escape.
std::optional<platform::SecretBytes> ReactNativeSessionState::readSessionToken(std::span<const std::uint8_t> state) {
  static constexpr std::string_view kKeys[] = {kSessionTokenKey};
  std::vector<std::optional<platform::SecretJsonValue>> members;
  try {
    // Reads with the same nesting limit as ordinary decoding. Input that the reader rejects gives
    // an empty optional instead of an error.
    members = platform::readSecretJsonMembers(state, kKeys, serialization::kMaxNestingDepth);
  } catch (const platform::InvalidArgumentException&) {
    return std::nullopt;
  }
  // front() is the entry for the only key asked for, "session_token".
  auto& token = members.front();
  using Kind = platform::SecretJsonValue::Kind;
  // An absent key, or any kind other than string, number or boolean, gives an empty optional. A
  // number or boolean gives its text.
  if (!token || (token->kind != Kind::String && token->kind != Kind::Number && token->kind != Kind::Boolean)) {
    return std::nullopt;
  }
  return std::move(token->text);
}

}  // namespace vornik::sdk::data
