// The application and device facts of the client-information header, read from the platform.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "vornik/platform/device/Screen.h"
#include "vornik/platform/foundation/PropertyListSerialization.h"
#include "vornik/shared/common/data/DeviceInfo.h"

namespace vornik::sdk::data {

/// Stands in for a bundle identifier that the platform does not give.
inline constexpr const char kUnknownBundleId[] = "unknown_bundle_id";

/// What the platform tells about the application and the device.
struct DeviceFacts {
  std::optional<std::string> bundleIdentifier;
  std::optional<platform::PropertyListDictionary> infoDictionary;
  std::string systemName;
  std::string operatingSystemVersion;
  std::string model;
  std::optional<platform::device::ScreenBounds> screen;
};

/// The facts of this process: the main bundle's identifier and information dictionary (the
/// Info.plist beside the executable), the system's name, its human-readable version, the device
/// model and the main screen's bounds. Never fails.
DeviceFacts currentDeviceFacts();

/// The device information of `facts`: the bundle identifier or "unknown_bundle_id"; the text form
/// of "CFBundleShortVersionString", else of "CFBundleVersion", else "null"; the system's name and
/// version; the model lower-cased by the full Unicode rules of no particular locale
/// (lowercasedInRootLocale); the screen as
/// "(<width>,<height>)" (doubleText of each; "(0.0,0.0)" without a screen). Never fails.
std::shared_ptr<const DeviceInfo> deviceInfoFrom(const DeviceFacts& facts);

/// The shortest decimal text that reads back as `value`, with at least one digit after the point
/// ("390.0", "320.5"); below 1e-3 or from 1e7 on in scientific form ("1.0E7", "1.5E-5"); "NaN",
/// "Infinity", "-Infinity" for the values that are not finite.
std::string doubleText(double value);

}  // namespace vornik::sdk::data
