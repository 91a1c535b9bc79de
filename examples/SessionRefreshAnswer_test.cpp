/*
 * Tests decoding the refresh answer the way the API client does, inside the {"data": ...} envelope
 * with the HTTP client's JSON settings. They cover a typical expiry, both ends of the clock's
 * range with an encode round trip, and a table of inputs that must fail. The failure table checks
 * that messages give the range and the JSON path of the bad key.
 */
#include "examples/SessionRefreshAnswer.h"

#include <ostream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/shared/common/serialization/VornikDataResponseSerializer.h"

namespace vornik::example {
namespace {

using ::testing::HasSubstr;
using sdk::serialization::Json;

// The refresh answer as the API client reads it: inside the {"data": ...} envelope.
SessionRefreshAnswer decodeAnswer(const std::string& data) {
  return Json::httpClient()
      .decodeFromString(sdk::serialization::dataResponseSerializer(SessionRefreshAnswerSerializer::instance()),
                        R"({"data": )" + data + "}")
      .data();
}

// The expiry is spliced in as raw JSON text, so cases can pass a fraction, a string or null as
// well as numbers.
std::string answerWithExpiry(const std::string& seconds) {
  return R"({"session_token": "s", "expires_at_epoch_seconds": )" + seconds + "}";
}

TEST(SessionRefreshAnswerTest, ReadsTheExpiryAsAnInstant) {
  const SessionRefreshAnswer answer = decodeAnswer(answerWithExpiry("1700000000"));
  EXPECT_EQ(answer.sessionToken, "s");
  // A whole number of seconds maps to exactly that instant, with no rounding.
  EXPECT_EQ(answer.expiresAt, Clock::time_point(std::chrono::seconds(1700000000)));
}

TEST(SessionRefreshAnswerTest, ReadsTheWholeRangeOfTheClock) {
  const std::int64_t last = maxEpochSeconds();
  // Zero, the lowest accepted value, is the epoch itself.
  EXPECT_EQ(decodeAnswer(answerWithExpiry("0")).expiresAt, Clock::time_point());
  const Clock::time_point latest = decodeAnswer(answerWithExpiry(std::to_string(last))).expiresAt;
  // The instant is floored back to seconds because the clock counts in a finer unit; the count
  // must come back unchanged.
  EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(latest.time_since_epoch()).count(), last);
  const auto written = Json::httpClient().encodeToJsonElement(SessionRefreshAnswerSerializer::instance(), {"s", latest});
  // Encoding the latest instant writes the same count again, so values at the limit survive a
  // round trip.
  EXPECT_EQ(written["expires_at_epoch_seconds"], last);
}

struct BadCase {
  const char* name;
  std::string data;
  std::string error;  // a part of the decoding error's message
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }  // listings show the name

class SessionRefreshAnswerBadTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(SessionRefreshAnswerBadTest, FailsWithADecodingError) {
  try {
    decodeAnswer(GetParam().data);
    // FAIL() records a fatal failure and returns; it does not throw, so a decode that succeeds
    // ends the test as failed.
    FAIL() << "decoded";
  } catch (const sdk::serialization::SerializationException& e) {
    EXPECT_THAT(e.what(), HasSubstr(GetParam().error));
  }
}

// The tail of every range error; it quotes the limit, so it follows the platform clock.
const std::string kRange = "outside 0 to " + std::to_string(maxEpochSeconds());

// Int64Max and Int64Min are read as int64 and refused by the range check. BeyondInt64 cannot be
// read as int64 at all, so only the path is matched. The first case shows that the path is
// appended after the message.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionRefreshAnswerBadTest,
    ::testing::Values(
        // One second past what the clock holds in nanoseconds (the year 2262).
        BadCase{"PastTheClock", answerWithExpiry(std::to_string(maxEpochSeconds() + 1)),
                "Expiry " + std::to_string(maxEpochSeconds() + 1) + " s since the epoch is " + kRange +
                    " at path $.data.expires_at_epoch_seconds"},
        BadCase{"Int64Max", answerWithExpiry("9223372036854775807"), kRange},
        BadCase{"Negative", answerWithExpiry("-1"), "Expiry -1 s since the epoch is " + kRange},
        BadCase{"Int64Min", answerWithExpiry("-9223372036854775808"), kRange},
        BadCase{"BeyondInt64", answerWithExpiry("18446744073709551616"), "$.data.expires_at_epoch_seconds"},
        BadCase{"Fraction", answerWithExpiry("1.5"), "$.data.expires_at_epoch_seconds"},
        BadCase{"Text", answerWithExpiry(R"("soon")"), "$.data.expires_at_epoch_seconds"},
        BadCase{"Null", answerWithExpiry("null"), "$.data.expires_at_epoch_seconds"},
        BadCase{"Missing", R"({"session_token": "s"})", "Field 'expires_at_epoch_seconds' is required"},
        BadCase{"NotAnObject", "[]", "$.data"}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace vornik::example
