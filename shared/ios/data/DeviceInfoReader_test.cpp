/*
 * Checks DeviceInfoReader's formatting and fallbacks with made-up DeviceFacts, and checks that
 * currentDeviceFacts returns the values the platform gives. The number cases sit on both sides of
 * the two limits where doubleText switches to scientific form. The missing-fact cases cover each
 * fallback for the version, the bundle identifier and the screen.
 */
#include "vornik/shared/ios/data/DeviceInfoReader.h"

#include <gtest/gtest.h>

#include <limits>

#include "vornik/platform/device/Device.h"
#include "vornik/platform/foundation/ApplicationContainer.h"

namespace vornik::sdk::data {
namespace {

using platform::PropertyListDictionary;

TEST(DeviceInfoReaderTest, NumbersAreShortestWithADigitAfterThePoint) {
  // The pairs 0.001 and 1e-4, and 9999999.5 and 1e7, straddle the plain-decimal range [1e-3, 1e7);
  // -0.0 checks that the sign survives.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {390, "390.0"},     {844, "844.0"},      {320.5, "320.5"},  {0.1, "0.1"},           {-12.25, "-12.25"},
      {0.001, "0.001"},   {1e-4, "1.0E-4"},    {1.5e-5, "1.5E-5"}, {9999999.5, "9999999.5"}, {1e7, "1.0E7"},
      {1.25e21, "1.25E21"}, {0.0, "0.0"},      {-0.0, "-0.0"},
      {std::numeric_limits<double>::infinity(), "Infinity"}, {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  // The expected text is also the failure message, so a mismatch names its case.
  for (const auto& c : cases) EXPECT_EQ(doubleText(c.value), c.text) << c.text;
}

TEST(DeviceInfoReaderTest, FactsBecomeTheSixFields) {
  DeviceFacts facts;
  facts.bundleIdentifier = "com.example.app";
  facts.infoDictionary = PropertyListDictionary{{"CFBundleShortVersionString", std::string("2.1")},
                                                {"CFBundleVersion", std::string("210")}};
  facts.systemName = "Linux";
  facts.operatingSystemVersion = "Debian GNU/Linux 12 (bookworm), kernel 6.1.0";
  facts.model = "iPhone ThinkPad X1 \u00c4\u0130\u03a3";  // lower-cased as no particular language does
  facts.screen = platform::device::ScreenBounds{390, 844};
  const auto info = deviceInfoFrom(facts);
  EXPECT_EQ(info->applicationPackageName(), "com.example.app");
  // Both keys are present, and the short version string wins over the build number.
  EXPECT_EQ(info->applicationVersion(), "2.1");
  EXPECT_EQ(info->osName(), "Linux");
  EXPECT_EQ(info->osVersion(), "Debian GNU/Linux 12 (bookworm), kernel 6.1.0");
  EXPECT_EQ(info->deviceName(), "iphone thinkpad x1 \u00e4i\u0307\u03c2");
  EXPECT_EQ(info->screenSize(), "(390.0,844.0)");
}

TEST(DeviceInfoReaderTest, MissingFactsHaveTheirStandIns) {
  const struct {
    const char* name;
    std::optional<PropertyListDictionary> info;
    const char* version;
  } cases[] = {
      {"only the build version", PropertyListDictionary{{"CFBundleVersion", std::string("77")}}, "77"},
      {"a number", PropertyListDictionary{{"CFBundleShortVersionString", std::int64_t{3}}}, "3"},
      {"neither key", PropertyListDictionary{{"CFBundleName", std::string("x")}}, "null"},
      {"no dictionary", std::nullopt, "null"},
  };
  for (const auto& c : cases) {
    DeviceFacts facts;
    facts.infoDictionary = c.info;
    facts.screen = platform::device::ScreenBounds{320.5, 568};
    const auto info = deviceInfoFrom(facts);
    EXPECT_EQ(info->applicationVersion(), c.version) << c.name;
    EXPECT_EQ(info->applicationPackageName(), "unknown_bundle_id") << c.name;
    EXPECT_EQ(info->screenSize(), "(320.5,568.0)") << c.name;
  }
  // Default facts have no screen at all, which gives zero bounds.
  EXPECT_EQ(deviceInfoFrom(DeviceFacts{})->screenSize(), "(0.0,0.0)");
}

TEST(DeviceInfoReaderTest, ThisProcessIsReadFromThePlatform) {
  const DeviceFacts facts = currentDeviceFacts();
  // Only fields with a direct platform counterpart are compared; the information dictionary,
  // system version and screen are not checked.
  EXPECT_EQ(facts.bundleIdentifier, platform::mainBundleIdentifier());
  EXPECT_EQ(facts.systemName, platform::device::systemName());
  EXPECT_EQ(facts.model, platform::device::model());
}

}  // namespace
}  // namespace vornik::sdk::data
