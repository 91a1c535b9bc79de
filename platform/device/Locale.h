// The user's locale and the names of languages in it (ICU data).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vornik/platform/Export.h"

namespace vornik::platform::device {

class VORNIK_PLATFORM_EXPORT Locale {
 public:
  /// A locale by its identifier ("fr_FR", "de", "en_US_POSIX").
  explicit Locale(std::string identifier) : identifier_(std::move(identifier)) {}

  /// The user's current locale, read afresh from the environment on every call (so it follows a
  /// change): LC_ALL, else LC_MESSAGES, else LANG, without the character set and modifier
  /// ("fr_FR.UTF-8" is "fr_FR"); "C", "POSIX" or nothing set is "en_US_POSIX". Thread-safe as
  /// long as nobody changes those variables at the same time.
  static Locale autoupdatingCurrent();

  const std::string& identifier() const { return identifier_; }

  /// The locale's language code ("fr" for "fr_FR"), or nothing when it has none.
  std::optional<std::string> languageCode() const;

  /// The name of the language `code` in this locale's language ("français" for "fr" in "fr_FR",
  /// "German" for "de" in "en_US"). Nothing when ICU has no name for that language.
  std::optional<std::string> localizedStringForLanguageCode(std::string_view code) const;

 private:
  std::string identifier_;
};

/// `text` (UTF-8) lower-cased by the full Unicode case mappings of ICU's root locale: the same
/// answer on every device, whatever the user's locale ("I" is always "i", never the dotless "ı";
/// "İ" becomes "i" followed by a combining dot above; a final capital sigma becomes "ς"). Bytes
/// that are not UTF-8 are kept as they are. Thread-safe; never fails.
VORNIK_PLATFORM_EXPORT std::string lowercasedInRootLocale(std::string_view text);

}  // namespace vornik::platform::device
