/*
 * Resolves zones through ICU. A TimeZone is built only for names that ICU knows, and it stores
 * just the name. The system zone's name comes from TZ, from the /etc/localtime link, or from
 * /etc/timezone under the system root. Offsets rebuild the ICU zone from the stored name on each
 * call.
 */
#include "vornik/platform/device/TimeZone.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>

#include "vornik/platform/device/SystemRoot.h"

namespace vornik::platform::device {
namespace {

std::unique_ptr<icu::TimeZone> icuZone(std::string_view name) {
  const auto id = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
  // ICU answers an unrecognised ID with its "unknown" zone, not null, so that zone is refused too.
  if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
  return zone;
}

// "Europe/Paris" from ".../zoneinfo/Europe/Paris" (also under zoneinfo/posix/ and zoneinfo/right/).
std::string zoneNameOfPath(const std::string& path) {
  static constexpr std::string_view kFolder = "zoneinfo/";
  const auto at = path.rfind(kFolder);
  // A path with no zoneinfo folder is returned whole, and named then accepts or refuses it.
  if (at == std::string::npos) return path;
  std::string name = path.substr(at + kFolder.size());
  for (const std::string_view prefix : {"posix/", "right/"}) {
    // "posix/Asia/Kathmandu" becomes "Asia/Kathmandu".
    if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
  }
  return name;
}

std::optional<std::string> systemZoneName() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr) {
    std::string value(tz);
    // An empty TZ means UTC, as for the C library.
    if (value.empty()) return std::string("UTC");
    if (value.front() == ':') value.erase(0, 1);
    return value.front() == '/' ? zoneNameOfPath(value) : value;
  }
  const auto root = systemRoot();
  std::error_code error;
  // read_symlink fails on a copied regular file, so the lookup falls back to /etc/timezone. A
  // relative target such as "../usr/share/zoneinfo/Asia/Tehran" still works, since only the text
  // after the last "zoneinfo/" is kept.
  const auto link = std::filesystem::read_symlink(root / "etc" / "localtime", error);
  if (!error) return zoneNameOfPath(link.string());
  std::ifstream file(root / "etc" / "timezone");
  std::string line;
  // getline strips the line break, so "Europe/Berlin\n" gives "Europe/Berlin".
  if (std::getline(file, line) && !line.empty()) return line;
  return std::nullopt;
}

}  // namespace

std::optional<TimeZone> TimeZone::named(std::string_view name) {
  if (name.empty() || !icuZone(name)) return std::nullopt;
  return TimeZone(std::string(name));
}

std::optional<TimeZone> TimeZone::system() {
  const auto name = systemZoneName();
  if (!name) return std::nullopt;
  return named(*name);
}

std::int32_t TimeZone::secondsFromGMT(std::chrono::system_clock::time_point at) const {
  const auto zone = icuZone(name_);
  if (!zone) return 0;  // not reached: the name was checked when the zone was made
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  std::int32_t raw = 0;
  std::int32_t daylight = 0;
  UErrorCode status = U_ZERO_ERROR;
  // ICU takes milliseconds, and false means `at` is UTC, not local time. Paris in summer gives
  // 3,600,000 raw plus 3,600,000 daylight ms, which divides to 7200 seconds.
  zone->getOffset(static_cast<UDate>(millis), false, raw, daylight, status);
  if (U_FAILURE(status)) return 0;
  return (raw + daylight) / 1000;
}

}  // namespace vornik::platform::device
