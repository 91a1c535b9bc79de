#include "vornik/platform/device/Locale.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <limits>

namespace vornik::platform::device {
namespace {

std::string posixLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return {};
}

}  // namespace

Locale Locale::autoupdatingCurrent() {
  std::string name = posixLocaleName();
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") name = "en_US_POSIX";
  return Locale(std::move(name));
}

std::optional<std::string> Locale::languageCode() const {
  const icu::Locale locale(identifier_.c_str());
  if (locale.isBogus() || locale.getLanguage()[0] == '\0') return std::nullopt;
  return std::string(locale.getLanguage());
}

std::optional<std::string> Locale::localizedStringForLanguageCode(std::string_view code) const {
  const std::string codeText(code);
  const icu::Locale language(codeText.c_str());
  const icu::Locale display(identifier_.c_str());
  if (codeText.empty() || language.isBogus() || display.isBogus()) return std::nullopt;
  icu::UnicodeString name;
  language.getDisplayLanguage(display, name);
  std::string text;
  name.toUTF8String(text);
  // Without data ICU answers the code itself.
  if (text.empty() || text == language.getLanguage()) return std::nullopt;
  return text;
}

std::string lowercasedInRootLocale(std::string_view text) {
  // ICU counts in 32-bit lengths; a longer text, and one that ICU fails to map, is answered as it is.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return std::string(text);
  std::string lowered;
  icu::StringByteSink<std::string> sink(&lowered, static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  // "" names the root locale: no language's special rules apply.
  icu::CaseMap::utf8ToLower("", /*options=*/0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                            /*edits=*/nullptr, status);
  if (U_FAILURE(status)) return std::string(text);
  return lowered;
}

}  // namespace vornik::platform::device
