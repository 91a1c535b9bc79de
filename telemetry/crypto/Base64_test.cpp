#include "vornik/telemetry/crypto/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace vornik::dfp {
namespace {

// RFC 4648 section 10, plus bytes that use "+" and "/".
TEST(Base64Test, EncodesRfc4648Vectors) {
  const struct {
    std::string input;
    const char* text;
  } kCases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto& c : kCases) EXPECT_EQ(base64Encode(c.input.data(), c.input.size()), c.text) << c.input;
  EXPECT_EQ(base64Encode(nullptr, 0), "");
}

TEST(Base64Test, LongInputHasNoLineBreaks) {
  const std::string input(1000, '\x7f');
  const std::string text = base64Encode(input.data(), input.size());
  EXPECT_EQ(text.size(), 1336u);  // 4 * ceil(1000 / 3)
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "fw==");
}

}  // namespace
}  // namespace vornik::dfp
