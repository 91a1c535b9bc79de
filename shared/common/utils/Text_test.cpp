/*
 * A table test of isBlank that covers ASCII and multibyte whitespace, text with other characters,
 * truncated UTF-8, and a four-byte character, which is never blank.
 */
#include "vornik/shared/common/utils/Text.h"

#include <gtest/gtest.h>

namespace vornik::sdk::utils {
namespace {

TEST(TextTest, IsBlank) {
  const struct {
    const char* text;
    bool blank;
  } cases[] = {
      {"", true},
      {"   ", true},
      {" \t\r\n\v\f", true},
      {"\xC2\xA0\xE3\x80\x80", true},  // no-break space, ideographic space
      {" a ", false},
      {"\xC2", false},  // truncated UTF-8
      {"\xF0\x9F\x98\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isBlank(c.text), c.blank) << '"' << c.text << '"';
}

}  // namespace
}  // namespace vornik::sdk::utils
