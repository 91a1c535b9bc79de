/*
 * Checks oauthResultOfSession with a table of callback URLs passed alone, then checks that an
 * error takes precedence and that a call with neither a URL nor an error answers no-URI.
 */
#include "vornik/shared/ios/oauth/OAuthCallback.h"

#include <gtest/gtest.h>

namespace vornik::sdk::oauth {
namespace {

constexpr const char kNoToken[] = "No token could be found in the bundle";
constexpr const char kNoUri[] = "No OAuth URI could be found in the bundle";

TEST(OAuthCallbackTest, TheFirstTokenItemDecides) {
  struct Case {
    const char* url;
    OAuthResult expected;
  };
  // Every row passes only a URL. Because the first "token" item decides, "token=&token=later"
  // gives an empty ClassicToken, while a first "token" with no value gives no-token despite the
  // later item.
  const Case cases[] = {
      {"com.example.app://oauth?token=abc", ClassicToken("abc")},
      {"com.example.app://oauth?a=1&token=x%20y%2Bz+w&token=second", ClassicToken("x y+z+w")},  // decoded; '+' stays
      {"com.example.app://oauth?token=&token=later", ClassicToken("")},  // present but empty value
      {"com.example.app://oauth?token&token=later", Error(kNoToken)},    // first "token" has no value
      {"com.example.app://oauth?Token=abc", Error(kNoToken)},            // name compared exactly
      {"com.example.app://oauth", Error(kNoToken)},                      // no query
      {"com.example.app://oauth?", Error(kNoToken)},                     // empty query
      {"com.example.app://oauth?token=%FF", Error(kNoToken)},            // value not UTF-8
      {"com.example.app://oauth?token=%4", Error(kNoToken)},             // not a URL: bad escape
      {"com.example.app://oauth?token=a b", Error(kNoToken)},            // not a URL: blank
      {"", Error(kNoToken)},                                             // empty text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(oauthResultOfSession(std::string(c.url), std::nullopt), c.expected) << c.url;
  }
}

TEST(OAuthCallbackTest, AnErrorWinsAndNothingAtAllMeansNoUri) {
  // The result carries exactly the localized description set under kLocalizedDescriptionKey, even
  // though the URL beside it holds a token.
  const platform::Error closed("Domain", 1, {{platform::kLocalizedDescriptionKey, "The user closed the window."}});
  EXPECT_EQ(oauthResultOfSession(std::string("app://oauth?token=t"), closed),
            OAuthResult(Error("The user closed the window.")));
  EXPECT_EQ(oauthResultOfSession(std::nullopt, std::nullopt), OAuthResult(Error(kNoUri)));
}

}  // namespace
}  // namespace vornik::sdk::oauth
