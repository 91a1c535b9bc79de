/*
 * Converts the session-refresh answer between JSON and C++. EpochSecondsSerializer turns an
 * instant into whole seconds since the epoch, and on decoding refuses any count the clock cannot
 * hold. The record serializer for the two required fields is built once, on first use, in
 * answerTable; SessionRefreshAnswerSerializer's encode and decode only forward to it. Each
 * serializer lives in a function-local static, so it is built on the first call.
 */
#include "examples/SessionRefreshAnswer.h"

#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::example {

using sdk::serialization::Json;
using sdk::serialization::JsonElement;

std::int64_t maxEpochSeconds() {
  // duration_cast truncates, so this is the largest whole number of seconds within the clock's
  // range; converting it back at decode time stays in range.
  return std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count();
}

const EpochSecondsSerializer& EpochSecondsSerializer::instance() {
  static const vornik::platform::NoDestructor<EpochSecondsSerializer> serializer;
  return *serializer;
}

JsonElement EpochSecondsSerializer::encode(const Clock::time_point& value, const Json& json) const {
  // floor rounds toward negative infinity and drops any fraction of a second, so 1.5 s past the
  // epoch is written as 1.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(value.time_since_epoch()).count();
  return sdk::serialization::Int64Serializer::instance().encode(seconds, json);
}

Clock::time_point EpochSecondsSerializer::decode(const JsonElement& element, const Json& json) const {
  // JSON values that are not whole numbers fitting in int64 fail here, before the range check.
  const std::int64_t seconds = sdk::serialization::Int64Serializer::instance().decode(element, json);
  // Both bounds are checked before conversion, because casting a larger count of seconds to the
  // clock's finer unit would overflow.
  if (seconds < 0 || seconds > maxEpochSeconds()) {
    throw sdk::serialization::JsonDecodingException("Expiry " + std::to_string(seconds) +
                                                    " s since the epoch is outside 0 to " +
                                                    std::to_string(maxEpochSeconds()));
  }
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(seconds)));
}

namespace {

// Both keys are required, so decoding an object that lacks either one fails instead of leaving a
// default value.
const sdk::serialization::Serializer<SessionRefreshAnswer>& answerTable() {
  using namespace sdk::serialization;
  static const vornik::platform::NoDestructor serializer(recordSerializer<SessionRefreshAnswer>(
      "com.example.host.SessionRefreshAnswer",
      required("session_token", &SessionRefreshAnswer::sessionToken, StringSerializer::instance()),
      required("expires_at_epoch_seconds", &SessionRefreshAnswer::expiresAt, EpochSecondsSerializer::instance())));
  return *serializer;
}

}  // namespace

const SessionRefreshAnswerSerializer& SessionRefreshAnswerSerializer::instance() {
  static const vornik::platform::NoDestructor<SessionRefreshAnswerSerializer> serializer;
  return *serializer;
}

JsonElement SessionRefreshAnswerSerializer::encode(const SessionRefreshAnswer& value, const Json& json) const {
  return answerTable().encode(value, json);
}

SessionRefreshAnswer SessionRefreshAnswerSerializer::decode(const JsonElement& element, const Json& json) const {
  return answerTable().decode(element, json);
}

}  // namespace vornik::example
