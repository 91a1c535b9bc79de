// The example host's session-refresh answer: a session token and the session's expiry, which the
// API sends as whole seconds since the Unix epoch.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "vornik/shared/common/serialization/Serializer.h"

namespace vornik::example {

using Clock = std::chrono::system_clock;

struct SessionRefreshAnswer {
  std::string sessionToken;
  Clock::time_point expiresAt;
};

/// The largest number of seconds since the epoch that the platform clock can hold.
std::int64_t maxEpochSeconds();

/// Reads "expires_at_epoch_seconds" into a clock instant. Raises JsonDecodingException for a
/// value that is not a whole number, is negative, or lies beyond what the clock holds
/// (maxEpochSeconds); the conversion itself then cannot overflow.
class EpochSecondsSerializer final : public sdk::serialization::Serializer<Clock::time_point> {
 public:
  static const EpochSecondsSerializer& instance();
  std::string_view serialName() const override { return "com.example.host.EpochSeconds"; }
  sdk::serialization::JsonElement encode(const Clock::time_point& value,
                                         const sdk::serialization::Json& json) const override;
  Clock::time_point decode(const sdk::serialization::JsonElement& element,
                           const sdk::serialization::Json& json) const override;
};

/// {"session_token": text, "expires_at_epoch_seconds": EpochSecondsSerializer}, both required.
/// Decoding raises MissingFieldException or JsonDecodingException (whose path names the key).
class SessionRefreshAnswerSerializer final : public sdk::serialization::Serializer<SessionRefreshAnswer> {
 public:
  static const SessionRefreshAnswerSerializer& instance();
  std::string_view serialName() const override { return "com.example.host.SessionRefreshAnswer"; }
  sdk::serialization::JsonElement encode(const SessionRefreshAnswer& value,
                                         const sdk::serialization::Json& json) const override;
  SessionRefreshAnswer decode(const sdk::serialization::JsonElement& element,
                              const sdk::serialization::Json& json) const override;
};

}  // namespace vornik::example
