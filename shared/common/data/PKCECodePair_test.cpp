/*
 * Checks textHash against fixed values that cover ASCII, wrap-around, two-, three- and four-byte
 * sequences, and each kind of ill-formed UTF-8. It then checks the value semantics of
 * PKCECodePair.
 */
#include "vornik/shared/common/data/PKCECodePair.h"

#include <gtest/gtest.h>

#include "vornik/shared/common/data/HashCode.h"

namespace vornik::sdk::data {
namespace {

TEST(HashCodeTest, TextHashRunsOverUtf16CodeUnits) {
  const struct {
    const char* name;
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"empty", "", 0},
      {"one unit", "a", 97},
      {"word", "hello", 99162322},
      {"wraps around", "polygenelubricants", INT32_MIN},
      {"two-byte sequence", "\xc3\xa9", 0xE9},                        // é
      {"three-byte sequence", "\xe2\x82\xac", 0x20AC},                // €
      {"surrogate pair", "\xf0\x9f\x98\x80", 0xD83D * 31 + 0xDE00},   // U+1F600
      {"stray continuation byte", "\x80", 0xFFFD},
      {"truncated sequence", "\xe2\x82", 0xFFFD * 31 + 0xFFFD},
      {"overlong encoding", "\xc0\xaf", 0xFFFD * 31 + 0xFFFD},
      {"encoded surrogate", "\xed\xa0\x80", (0xFFFD * 31 + 0xFFFD) * 31 + 0xFFFD},
  };
  // SCOPED_TRACE adds the case name to any failure, so one failing case does not hide the others.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(textHash(c.text), c.expected);
  }
}

TEST(PKCECodePairTest, ValueSemantics) {
  const PKCECodePair pair("a", "b");
  EXPECT_EQ(pair, PKCECodePair("a", "b"));
  EXPECT_NE(pair, PKCECodePair("b", "a"));
  EXPECT_EQ(pair.hash(), 31 * 97 + 98);
  EXPECT_EQ(pair.toString(), "PKCECodePair(challenge=a, verifier=b)");
  // copy ignores the receiver's fields, so only the arguments decide the result.
  EXPECT_EQ(pair.copy("c", "b"), PKCECodePair("c", "b"));
  // RFC 7636 appendix B values: the hash wraps in 32-bit arithmetic.
  const PKCECodePair rfc("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM", "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  // This fixed value pins both textHash and the order in which combineHash is applied, so any
  // change to either shows up here.
  EXPECT_EQ(rfc.hash(), 1602341473);
}

}  // namespace
}  // namespace vornik::sdk::data
