/*
 * Tests that URLComponents splits references into their parts and rebuilds them unchanged, and
 * that it refuses text with characters RFC 3986 does not allow. It also checks that appended query
 * items are form-encoded and placed ahead of the fragment, and that query items decode in order
 * with undecodable halves left absent.
 */
#include "vornik/platform/foundation/URLComponents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornik::platform {
namespace {

TEST(URLComponentsTest, SplitsAndRebuildsUnchanged) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    int port;  // -1: none
    const char* path;
    const char* query;  // nullptr: none
  };
  // Every case must also rebuild to its own text, so parse has to keep each part as written,
  // including user information and an empty query.
  const Case cases[] = {
      {"https://example.com", "https", "example.com", -1, "", nullptr},
      {"https://user:pw@example.com:8443/a/b?x=1&y#frag", "https", "example.com", 8443, "/a/b", "x=1&y"},
      {"http://[::1]:80/", "http", "[::1]", 80, "/", nullptr},
      {"com.example.app://oauth?token=abc", "com.example.app", "oauth", -1, "", "token=abc"},
      {"https://example.com/?", "https", "example.com", -1, "/", ""},
      {"mailto:a@b.c", "mailto", nullptr, -1, "a@b.c", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = URLComponents::parse(c.text);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), std::optional<std::string>(c.scheme));
    EXPECT_EQ(url->host(), c.host ? std::optional<std::string>(c.host) : std::nullopt);
    EXPECT_EQ(url->port(), c.port < 0 ? std::nullopt : std::optional<std::uint16_t>(c.port));
    EXPECT_EQ(url->percentEncodedPath(), c.path);
    EXPECT_EQ(url->percentEncodedQuery(), c.query ? std::optional<std::string>(c.query) : std::nullopt);
    EXPECT_EQ(url->string(), c.text);
  }
}

TEST(URLComponentsTest, RefusesTextThatIsNoUrl) {
  const char* bad[] = {
      "https://exa mple.com",     // blank
      "https://example.com/%4",   // short escape
      "https://example.com/%zz",  // escape without hexadecimal digits
      "1https://example.com",     // scheme starting with a digit
      "https://example.com:99999",  // port out of range
      "https://example.com:8a",   // port not a number
      "https://example.com/a#b#c",  // second fragment mark
      "https://example.com/\xC3\xA9",  // byte above 0x7E
      "https://[::1/",            // unclosed bracket
      "https://exa\"mple.com",    // quote
  };
  // Each entry breaks one rule. "#b#c" fails because the fragment "b#c" holds a '#', and "[::1/"
  // fails because the authority ends at the slash before any ']'.
  for (const char* text : bad) EXPECT_FALSE(URLComponents::parse(text).has_value()) << text;
}

TEST(URLComponentsTest, AppendsFormEncodedItemsAfterTheExistingQueryAndBeforeTheFragment) {
  auto url = URLComponents::parse("https://example.com/start?keep=1#top");
  ASSERT_TRUE(url.has_value());
  url->appendQueryItem("a name", "x y:/?=&+~é");
  // The existing "keep=1" is followed by '&'. The name's blank becomes "%20" and the value's
  // becomes '+'. ':', '/', '?', '=', '&' and '+' are escaped, '~' stays, and 'é' becomes its two
  // UTF-8 bytes.
  EXPECT_EQ(url->string(), "https://example.com/start?keep=1&a%20name=x+y%3A%2F%3F%3D%26%2B~%C3%A9#top");

  auto bare = URLComponents::parse("https://example.com");
  // A URL with no query gains one, placed straight after the authority since the path is empty.
  bare->appendQueryItem("k", "v");
  EXPECT_EQ(bare->string(), "https://example.com?k=v");
}

TEST(URLComponentsTest, QueryItemsAreDecodedInOrder) {
  const auto url = URLComponents::parse("app://oauth?token=a%20b+c&flag&token=&=x&bad=%FF");
  ASSERT_TRUE(url.has_value());
  // '+' stays a plus after decoding. "flag" has no value, "token=" has an empty one and "=x" has
  // an empty name. "%FF" decodes to a lone byte that is not UTF-8, so that value is absent.
  const std::vector<URLQueryItem> expected = {
      {"token", "a b+c"}, {"flag", std::nullopt}, {"token", ""}, {"", "x"}, {"bad", std::nullopt}};
  EXPECT_EQ(url->queryItems(), expected);
  // With no '?' at all, the result is nothing rather than an empty list.
  EXPECT_EQ(URLComponents::parse("app://oauth")->queryItems(), std::nullopt);
}

}  // namespace
}  // namespace vornik::platform
