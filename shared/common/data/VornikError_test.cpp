/*
 * Checks the framed text that richErrorDescription renders for the error family, VornikAPIError's
 * detail list and its unrecoverable check, and the message, cause and what() text of
 * VornikNetworkError. Expected frames are built from the shared top, separator and bottom lines.
 * lines() splits each rendering so that it can be compared line by line.
 */
#include "vornik/shared/common/data/VornikError.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace vornik::sdk::data {
namespace {

// Splits on line feeds. getline yields no empty last element for a trailing line feed, so a test
// must check text.back() separately to catch one.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Returns unit concatenated n times; an n of zero or less gives an empty string.
std::string repeat(const char* unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

// Each frame line is 84 code points wide: a corner, 82 bars and a corner.
const std::string kTop = "\u250c" + repeat("\u2500", 82) + "\u2510";
const std::string kSeparator = "\u251c" + repeat("\u2500", 82) + "\u2524";
const std::string kBottom = "\u2514" + repeat("\u2500", 82) + "\u2518";

TEST(VornikErrorTest, BareErrorHasSevenLinesAndNoTrailingLineFeed) {
  const std::string text = VornikError().richErrorDescription();
  EXPECT_NE(text.back(), '\n');
  // The title line pads the name to 80 columns (11 characters plus 69 spaces) and closes the
  // frame. Message and Cause lines are neither padded nor closed. With no details, the second
  // separator is followed directly by the bottom.
  EXPECT_EQ(lines(text), (std::vector<std::string>{
                             kTop,
                             "\u2502 VornikError" + std::string(80 - 11, ' ') + " \u2502",
                             kSeparator,
                             "\u2502 Message: null",
                             "\u2502 Cause: null",
                             kSeparator,
                             kBottom,
                         }));
}

TEST(VornikErrorTest, ApiErrorDetailsAndDescription) {
  // The request id, error message, type and URL map to the four details, which come out type
  // first; the status is not among them.
  const VornikAPIError error(401, "r1", "m", "session_not_found", "u");
  EXPECT_EQ(error.additionalErrorDetails(), (std::vector<ErrorDetail>{{"error_type", "session_not_found"},
                                                                     {"request_id", "r1"},
                                                                     {"error_message", "m"},
                                                                     {"error_url", "u"}}));
  EXPECT_TRUE(error.isUnrecoverableError());
  // "m" fills only the error_message detail; message() stays empty and renders as null.
  EXPECT_FALSE(error.message().has_value());
  EXPECT_FALSE(error.cause());
  const auto rich = lines(error.richErrorDescription());
  // Eleven lines: top, title, separator, Message, Cause, separator, four details at indexes 6 to
  // 9, and bottom.
  ASSERT_EQ(rich.size(), 11u);
  EXPECT_EQ(rich[1], "\u2502 VornikAPIError" + std::string(80 - 14, ' ') + " \u2502");
  EXPECT_EQ(rich[3], "\u2502 Message: null");
  EXPECT_EQ(rich[6], "\u2502 error_type: session_not_found");
  EXPECT_EQ(rich[9], "\u2502 error_url: u");
  EXPECT_EQ(rich[10], kBottom);
}

TEST(VornikErrorTest, UnrecoverableTypesMatchExactly) {
  const struct {
    const char* type;
    bool unrecoverable;
  } cases[] = {
      {"unauthorized_credentials", true},
      {"user_unauthenticated", true},
      {"invalid_secret_authentication", true},
      {"session_not_found", true},
      {"SESSION_NOT_FOUND", false},  // case matters
      {"session_not_found ", false},  // trailing blank
      {"", false},
      {"captcha_required", false},
  };
  for (const auto& c : cases) {
    // Only the four listed types match, compared as exact strings: case, a trailing blank and
    // empty text all miss.
    EXPECT_EQ(VornikAPIError(400, "r", "m", c.type, "u").isUnrecoverableError(), c.unrecoverable) << c.type;
  }
}

TEST(VornikErrorTest, NetworkErrorShowsMessageAndCauseText) {
  const VornikNetworkError error("Unknown error occurred",
                                 std::make_exception_ptr(platform::IllegalStateException("boom")));
  const auto rich = lines(error.richErrorDescription());
  EXPECT_EQ(rich[3], "\u2502 Message: Unknown error occurred");
  // The cause line is the cause's qualified name, a colon and its message; what() uses the error's
  // own qualified name in the same way.
  EXPECT_EQ(rich[4], "\u2502 Cause: vornik.platform.IllegalStateException: boom");
  EXPECT_STREQ(error.what(), "com.vornik.sdk.data.VornikNetworkError: Unknown error occurred");
}

TEST(VornikErrorTest, DetailAndMessageLinesAreNeitherPaddedNorCut) {
  const std::string longText(200, 'x');
  const VornikAPIError error(500, longText, "m", "t", "u");
  const auto rich = lines(error.richErrorDescription());
  // request_id is the second detail, so it lands at index 7; its 200 characters pass the 80-column
  // title width unchanged.
  EXPECT_EQ(rich[7], "\u2502 request_id: " + longText);
}

}  // namespace
}  // namespace vornik::sdk::data
