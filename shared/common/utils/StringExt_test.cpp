/*
 * A table test of vornikUrlEncode. It covers empty input, text that is already URL-safe, and '='
 * removed even from the middle.
 */
#include "vornik/shared/common/utils/StringExt.h"

#include <gtest/gtest.h>

namespace vornik::sdk::utils {
namespace {

TEST(StringExtTest, VornikUrlEncodeMakesStandardBase64UrlSafeWithoutPadding) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"+/+/", "-_-_"},
      {"ab+c/d==", "ab-c_d"},
      {"YQ=", "YQ"},
      {"-_ already safe", "-_ already safe"},
      {"a=b", "ab"},  // every "=", not only trailing ones
  };
  // The input is streamed on failure, so the failing case is named in the report.
  for (const auto& c : cases) EXPECT_EQ(vornikUrlEncode(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace vornik::sdk::utils
