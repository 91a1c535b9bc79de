/*
 * Checks both Base64 forms against the RFC 4648 vectors, and checks that each kind of malformed
 * text is refused by both decoders. Also checks that randomUUIDString yields lowercase version-4
 * UUIDs that differ.
 */
#include "vornik/platform/foundation/Base64.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "vornik/platform/foundation/UUID.h"

namespace vornik::platform {
namespace {

TEST(Base64Test, Rfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(plain), encoded);
    const auto decoded = base64Decode(encoded);
    ASSERT_TRUE(decoded.has_value()) << encoded;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
    // The secret forms spell the same text.
    const auto secret = base64EncodeSecret(std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
    EXPECT_EQ(std::string(secret.begin(), secret.end()), encoded);
    const auto secretDecoded = base64DecodeSecret(encoded);
    ASSERT_TRUE(secretDecoded.has_value()) << encoded;
    EXPECT_EQ(std::string(secretDecoded->begin(), secretDecoded->end()), plain);
  }
  // These two bytes use the alphabet's last two characters, "+" and "/", and need one "=".
  EXPECT_EQ(base64Encode(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
}

TEST(Base64Test, RejectsMalformedText) {
  const char* rejected[] = {
      "Zg",        // no padding
      "Zg=",       // length not a multiple of 4
      "Z===",      // too much padding
      "Zg==Zg==",  // padding in the middle
      "Zm9v\n",    // line break
      "Zm 9",      // blank
      "Zh==",      // unused bits set
      "Zm9-",      // URL-safe alphabet
  };
  for (const char* text : rejected) {
    EXPECT_FALSE(base64Decode(text).has_value()) << text;
    EXPECT_FALSE(base64DecodeSecret(text).has_value()) << text;
  }
}

TEST(UUIDTest, RandomUuidsAreVersion4AndDistinct) {
  // The third group must start with version digit 4, and the fourth with a variant digit of 8, 9,
  // a or b.
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto id = randomUUIDString();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  // All 64 strings must differ.
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace vornik::platform
