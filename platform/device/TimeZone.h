// Time zones of the zone database: the system's zone and offsets from GMT.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vornik/platform/Export.h"

namespace vornik::platform::device {

/// A zone that the time-zone database (ICU's) knows, by its name ("Europe/Paris", "Etc/UTC").
class VORNIK_PLATFORM_EXPORT TimeZone {
 public:
  /// The zone called `name`, or nothing when the database does not know that name (POSIX rule
  /// texts such as "CET-1CEST" included). Thread-safe.
  static std::optional<TimeZone> named(std::string_view name);

  /// The system's zone: the TZ variable when it is set ("Europe/Paris", ":Europe/Paris" or a path
  /// into a zoneinfo folder; an empty TZ means UTC, as for the C library), else the zone that
  /// /etc/localtime links to, else the name in /etc/timezone. Nothing when none of these names a
  /// zone the database knows: an unknown zone is refused, not replaced by another. Read afresh on
  /// every call. Thread-safe as long as nobody changes TZ at the same time.
  static std::optional<TimeZone> system();

  const std::string& name() const { return name_; }

  /// The zone's offset from GMT at `at` in seconds (east positive), daylight saving included.
  std::int32_t secondsFromGMT(std::chrono::system_clock::time_point at = std::chrono::system_clock::now()) const;

  friend bool operator==(const TimeZone&, const TimeZone&) = default;

 private:
  explicit TimeZone(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

}  // namespace vornik::platform::device
