/*
 * A table test of toUtf8String. Each input is marked valid or not, and every valid input must come
 * back byte for byte.
 */
#include "vornik/shared/common/utils/DataText.h"

#include <gtest/gtest.h>

namespace vornik::sdk::utils {
namespace {

// Data is built from the view's size rather than up to a NUL, so "a\0b"sv keeps all three bytes.
// The sv literals matter for the same reason.
platform::Data bytes(std::string_view text) { return platform::Data(text.data(), text.size()); }

TEST(DataTextTest, AnswersWellFormedUtf8AndNothingElse) {
  struct Case {
    const char* name;
    std::string_view input;
    bool valid;
  };
  using namespace std::string_view_literals;
  // The valid cases include the largest allowed four-byte form. The invalid ones each break one
  // rule: a stray continuation byte, overlong forms, a surrogate, a value above the range, a cut
  // tail, and a byte that cannot lead.
  const Case cases[] = {
      {"empty", ""sv, true},
      {"ascii json", R"({"type":"webauthn.get"})"sv, true},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x91"sv, true},
      {"nul kept", "a\0b"sv, true},
      {"highest code point", "\xF4\x8F\xBF\xBF"sv, true},
      {"lone continuation", "\x80"sv, false},
      {"overlong slash", "\xC0\xAF"sv, false},
      {"overlong three bytes", "\xE0\x80\xAF"sv, false},
      {"surrogate", "\xED\xA0\x80"sv, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80"sv, false},
      {"cut sequence", "ok\xE2\x82"sv, false},
      {"invalid lead", "\xFF"sv, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = toUtf8String(bytes(c.input));
    EXPECT_EQ(text.has_value(), c.valid);
    if (text) {
      EXPECT_EQ(*text, c.input);
    }
  }
}

}  // namespace
}  // namespace vornik::sdk::utils
