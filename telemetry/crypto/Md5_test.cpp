#include "vornik/telemetry/crypto/Md5.h"

#include <gtest/gtest.h>

#include <string>

namespace vornik::dfp {
namespace {

std::string hex(const std::uint8_t* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t k = 0; k < count; ++k) {
    text += kDigits[bytes[k] >> 4];
    text += kDigits[bytes[k] & 15];
  }
  return text;
}

// The test suite of RFC 1321, appendix A.5.
TEST(Md5Test, MatchesRfc1321Suite) {
  const struct {
    const char* input;
    const char* digest;
  } kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kCases) {
    Md5Digest digest{};
    md5Digest(c.input, std::char_traits<char>::length(c.input), digest);
    EXPECT_EQ(hex(digest.data(), digest.size()), c.digest) << c.input;
    std::uint8_t fromText[16] = {};
    md5Text(c.input, fromText);
    EXPECT_EQ(hex(fromText, 16), c.digest) << c.input;
  }
}

TEST(Md5Test, TextIgnoresAbsentArguments) {
  std::uint8_t digest[16] = {};
  md5Text(nullptr, digest);
  EXPECT_EQ(hex(digest, 16), std::string(32, '0'));
  md5Text("abc", nullptr);  // must not crash
}

}  // namespace
}  // namespace vornik::dfp
