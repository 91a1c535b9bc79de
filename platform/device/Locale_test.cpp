/*
 * Checks Locale against the environment and its language data. The first test shows which variable
 * picks the current locale's identifier. The second shows how a locale names its own language and
 * others. The third shows that lowercasedInRootLocale lowers text by rules that belong to no
 * language and keeps bytes it cannot case. Each test walks a table of cases, so covering a new
 * behaviour means adding a row.
 */
#include "vornik/platform/device/Locale.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vornik/testing/TestSupport.h"

namespace vornik::platform::device {
namespace {

using vornik::testing::ScopedEnvironment;

TEST(LocaleTest, CurrentLocaleFollowsTheEnvironment) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* identifier;
  };
  // LC_ALL outranks LC_MESSAGES, which outranks LANG. The encoding after '.' and a modifier after
  // '@' are dropped. "C", "POSIX" or no variable at all all give "en_US_POSIX".
  const Case cases[] = {
      {/*lcAll=*/nullptr, /*lcMessages=*/nullptr, /*lang=*/"fr_FR.UTF-8", /*identifier=*/"fr_FR"},
      {nullptr, "de_AT.UTF-8", "fr_FR.UTF-8", "de_AT"},
      {"ja_JP.UTF-8", "de_AT.UTF-8", "fr_FR.UTF-8", "ja_JP"},
      {"", "", "sr_RS@latin", "sr_RS"},  // empty values are unset; the modifier goes
      {nullptr, nullptr, "C.UTF-8", "en_US_POSIX"},
      {nullptr, nullptr, "POSIX", "en_US_POSIX"},
      {nullptr, nullptr, nullptr, "en_US_POSIX"},
  };
  // The three ScopedEnvironment objects live inside the loop, so each row sets all three variables
  // itself, and a null in a row stands for an unset variable.
  for (const auto& c : cases) {
    const ScopedEnvironment lcAll("LC_ALL", c.lcAll);
    const ScopedEnvironment lcMessages("LC_MESSAGES", c.lcMessages);
    const ScopedEnvironment lang("LANG", c.lang);
    // The locale is asked for after the variables are set, so this row expects autoupdatingCurrent
    // to reflect the environment at the time of the call.
    EXPECT_EQ(Locale::autoupdatingCurrent().identifier(), c.identifier);
  }
}

TEST(LocaleTest, LanguageNamedInItsOwnLanguage) {
  struct Case {
    const char* identifier;
    std::optional<std::string> language;
    std::optional<std::string> ownName;
  };
  // The empty identifier has no language code, so its own-name check below is skipped.
  const Case cases[] = {
      {/*identifier=*/"en_US_POSIX", /*language=*/"en", /*ownName=*/"English"},
      {"fr_FR", "fr", "français"},
      {"de_AT", "de", "Deutsch"},
      {"ja_JP", "ja", "日本語"},
      {"", std::nullopt, std::nullopt},  // no language
  };
  for (const auto& c : cases) {
    const Locale locale(c.identifier);
    const auto language = locale.languageCode();
    EXPECT_EQ(language, c.language) << c.identifier;
    if (language) {
      EXPECT_EQ(locale.localizedStringForLanguageCode(*language), c.ownName) << c.identifier;
    }
  }
  // A locale names other languages in its own language: en_US names "de" as "German". An unknown
  // or empty code gives nothing.
  EXPECT_EQ(Locale("en_US").localizedStringForLanguageCode("de"), "German");
  EXPECT_FALSE(Locale("en_US").localizedStringForLanguageCode("zz").has_value());  // no name known
  EXPECT_FALSE(Locale("en_US").localizedStringForLanguageCode("").has_value());
}

TEST(LocaleTest, LowerCasingFollowsNoLanguagesRules) {
  // In the root locale, no Turkish dotless i applies, U+0130 becomes "i" plus a combining dot
  // above, and the Greek sigma becomes final only at the end of a word.
  const struct {
    const char* name;
    std::string text;
    std::string lowered;
  } cases[] = {
      {/*name=*/"ASCII", /*text=*/"iPhone 15 PRO", /*lowered=*/"iphone 15 pro"},
      {"capital I is never dotless", "I", "i"},
      {"capital I with dot keeps its dot", "\u0130", "i\u0307"},
      {"umlauts", "\u00c4\u00d6\u00dc", "\u00e4\u00f6\u00fc"},
      {"final sigma", "\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},
      {"Cyrillic", "\u041c\u0410\u041a", "\u043c\u0430\u043a"},
      {"no cased letters", "\u65e5\u672c 42", "\u65e5\u672c 42"},
      {"empty", "", ""},
      {"NUL kept", std::string("A\0B", 3), std::string("a\0b", 3)},
      {"bytes that are not UTF-8 kept", "A\xff\xc3", "a\xff\xc3"},
  };
  // The case name goes into the failure message, so a failing row shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(lowercasedInRootLocale(c.text), c.lowered) << c.name;
}

}  // namespace
}  // namespace vornik::platform::device
