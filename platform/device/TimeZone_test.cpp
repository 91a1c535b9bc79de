/*
 * Tests how TimeZone finds the system zone and computes offsets. It covers TZ forms, the
 * /etc/localtime link and the /etc/timezone fallback in a fake root with TZ unset, and offsets at
 * fixed instants, including zones off by half and quarter hours.
 */
#include "vornik/platform/device/TimeZone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "vornik/platform/device/SystemRoot.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::platform::device {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

// Reduces the system zone to its name, so rows compare plain strings.
std::optional<std::string> systemZoneName() {
  const auto zone = TimeZone::system();
  return zone ? std::optional<std::string>(zone->name()) : std::nullopt;
}

TEST(TimeZoneTest, TheTzVariableNamesTheSystemZone) {
  struct Case {
    const char* tz;
    std::optional<std::string> zone;
  };
  // A leading ':' and a path into zoneinfo, including a posix/ subfolder, both give the bare zone
  // name. An unknown name, a POSIX rule and a relative path all give nothing.
  const Case cases[] = {
      {/*tz=*/"Europe/Paris", /*zone=*/"Europe/Paris"},
      {":Asia/Kolkata", "Asia/Kolkata"},
      {":/usr/share/zoneinfo/America/St_Johns", "America/St_Johns"},
      {"/usr/share/zoneinfo/posix/Asia/Kathmandu", "Asia/Kathmandu"},
      {"", "UTC"},                    // empty means UTC, as for the C library
      {"Nowhere/Atlantis", std::nullopt},  // unknown zones are refused
      {"CET-1CEST", std::nullopt},    // a POSIX rule, not a zone name
      {"../../etc/passwd", std::nullopt},
  };
  for (const auto& c : cases) {
    const vornik::testing::ScopedEnvironment tz("TZ", c.tz);
    EXPECT_EQ(systemZoneName(), c.zone) << c.tz;
  }
}

class SystemFilesTimeZoneTest : public ::testing::Test {
 protected:
  // TZ is unset, so system() goes on to the files. Those files are read under a temporary root
  // whose etc folder starts empty.
  SystemFilesTimeZoneTest() : tz_("TZ", nullptr) {
    std::filesystem::create_directories(root_.path() / "etc");
    setSystemRootForTesting(root_.path());
  }
  // Resetting to an empty path restores "/" for later tests.
  ~SystemFilesTimeZoneTest() override { setSystemRootForTesting({}); }

  std::filesystem::path etc() const { return root_.path() / "etc"; }

  vornik::testing::ScopedEnvironment tz_;
  vornik::testing::TemporaryFolder root_;
};

TEST_F(SystemFilesTimeZoneTest, LocaltimeLinkNamesTheZone) {
  // read_symlink reads only the link's text, so the target need not exist. Only the part after
  // "zoneinfo/" counts.
  std::filesystem::create_symlink("../usr/share/zoneinfo/Asia/Tehran", etc() / "localtime");
  std::ofstream(etc() / "timezone") << "Europe/Berlin\n";  // the link wins
  EXPECT_EQ(systemZoneName(), "Asia/Tehran");
}

TEST_F(SystemFilesTimeZoneTest, LinkToAnUnknownZoneIsRefused) {
  // The unknown zone is refused outright, not replaced by another.
  std::filesystem::create_symlink("/usr/share/zoneinfo/Nowhere/Atlantis", etc() / "localtime");
  EXPECT_FALSE(systemZoneName().has_value());
}

TEST_F(SystemFilesTimeZoneTest, CopiedLocaltimeFallsBackToTheTimezoneFile) {
  // A regular file is not a link, so read_symlink fails and the timezone file answers.
  std::ofstream(etc() / "localtime") << "TZif";
  std::ofstream(etc() / "timezone") << "Europe/Berlin\n";
  EXPECT_EQ(systemZoneName(), "Europe/Berlin");
}

// With no TZ, no link and no timezone file, there is no zone.
TEST_F(SystemFilesTimeZoneTest, NoSourceNoZone) { EXPECT_FALSE(systemZoneName().has_value()); }

TEST(TimeZoneTest, OffsetFromGmtAtAGivenInstant) {
  struct Case {
    const char* zone;
    std::chrono::system_clock::time_point at;
    std::int32_t seconds;
  };
  // Noon UTC in mid-January and mid-July 2024 is far from any daylight-saving change.
  const auto winter = sys_days{std::chrono::year{2024} / 1 / 15} + 12h;
  const auto summer = sys_days{std::chrono::year{2024} / 7 / 15} + 12h;
  // St John's is -12600 seconds and Kathmandu is +20700, which checks that minutes are not rounded
  // to hours.
  const Case cases[] = {
      {/*zone=*/"America/St_Johns", /*at=*/winter, /*seconds=*/-(3 * 3600 + 30 * 60)},  // -210 minutes
      {"Asia/Kathmandu", winter, 5 * 3600 + 45 * 60},                                  // +345 minutes
      {"Europe/Paris", winter, 3600},
      {"Europe/Paris", summer, 7200},  // daylight saving counts
      {"UTC", summer, 0},
  };
  for (const auto& c : cases) {
    const auto zone = TimeZone::named(c.zone);
    ASSERT_TRUE(zone.has_value()) << c.zone;
    EXPECT_EQ(zone->secondsFromGMT(c.at), c.seconds) << c.zone;
  }
  EXPECT_FALSE(TimeZone::named("").has_value());
  EXPECT_FALSE(TimeZone::named("Mars/Olympus_Mons").has_value());
}

}  // namespace
}  // namespace vornik::platform::device
