#include "examples/SessionRefreshAnswer.h"

#include <array>

#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/ObjectCodec.h"
#include "vornik/shared/common/serialization/SerializationException.h"

namespace vornik::example {

using sdk::serialization::Json;
using sdk::serialization::JsonElement;

std::int64_t maxEpochSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count();
}

const EpochSecondsSerializer& EpochSecondsSerializer::instance() {
  static const auto* const serializer = new EpochSecondsSerializer();
  return *serializer;
}

JsonElement EpochSecondsSerializer::encode(const Clock::time_point& value, const Json& json) const {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(value.time_since_epoch()).count();
  return sdk::serialization::Int64Serializer::instance().encode(seconds, json);
}

Clock::time_point EpochSecondsSerializer::decode(const JsonElement& element, const Json& json) const {
  const std::int64_t seconds = sdk::serialization::Int64Serializer::instance().decode(element, json);
  if (seconds < 0 || seconds > maxEpochSeconds()) {
    throw sdk::serialization::JsonDecodingException("Expiry " + std::to_string(seconds) +
                                                    " s since the epoch is outside 0 to " +
                                                    std::to_string(maxEpochSeconds()));
  }
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(seconds)));
}

const SessionRefreshAnswerSerializer& SessionRefreshAnswerSerializer::instance() {
  static const auto* const serializer = new SessionRefreshAnswerSerializer();
  return *serializer;
}

JsonElement SessionRefreshAnswerSerializer::encode(const SessionRefreshAnswer& value, const Json& json) const {
  sdk::serialization::ObjectWriter out(json);
  out.required("session_token", sdk::serialization::StringSerializer::instance(), value.sessionToken);
  out.required("expires_at_epoch_seconds", EpochSecondsSerializer::instance(), value.expiresAt);
  return std::move(out).finish();
}

SessionRefreshAnswer SessionRefreshAnswerSerializer::decode(const JsonElement& element, const Json& json) const {
  static constexpr std::array<std::string_view, 2> kKeys = {"session_token", "expires_at_epoch_seconds"};
  sdk::serialization::ObjectReader in(element, json, serialName(), kKeys);
  auto token = in.required("session_token", sdk::serialization::StringSerializer::instance());
  auto expiresAt = in.required("expires_at_epoch_seconds", EpochSecondsSerializer::instance());
  in.finish();
  return SessionRefreshAnswer{std::move(*token), *expiresAt};
}

}  // namespace vornik::example
