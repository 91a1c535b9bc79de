/*
 * Turns the platform's facts about the application and device into the six text fields of
 * DeviceInfo. currentDeviceFacts only collects raw values from the platform. deviceInfoFrom works
 * on any facts: it picks the version from the information dictionary, lower-cases the model and
 * formats the screen size through doubleText, so tests can pass made-up facts. valueText renders a
 * dictionary value of any kind; doubleText renders a double in one fixed decimal style.
 */
#include "vornik/shared/ios/data/DeviceInfoReader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <variant>

#include "vornik/platform/device/Device.h"
#include "vornik/platform/device/Locale.h"
#include "vornik/platform/device/ProcessInfo.h"
#include "vornik/platform/foundation/ApplicationContainer.h"

namespace vornik::sdk::data {
namespace {

// The text form of an information-dictionary value, as the platform's description gives it.
std::string valueText(const platform::PropertyListValue& value) {
  // Alternatives are tried in turn; a value that is not a string, integer, real or bool is taken
  // as data.
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  if (const auto* real = std::get_if<double>(&value)) {
    char buffer[32];
    // to_chars with no format gives the shortest text that reads back as the same double: 2.5
    // gives "2.5" and 3.0 gives "3". Such text always fits in 32 characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *real);
    return std::string(buffer, result.ptr);
  }
  // Booleans come out as digits, true as "1" and false as "0".
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "1" : "0";
  const auto& data = std::get<platform::Data>(value);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "<";
  // Each byte becomes two lower-case hex digits, high nibble first: bytes 0x0A 0xFF give "<0aff>".
  for (const std::uint8_t byte : data.vector()) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0f];
  }
  return text + ">";
}

std::string applicationVersion(const std::optional<platform::PropertyListDictionary>& info) {
  if (!info) return "null";
  // When both keys exist the short version wins, whatever kind of value it holds; "null" comes
  // back only when neither key exists.
  for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
    if (const auto found = info->find(key); found != info->end()) return valueText(found->second);
  }
  return "null";
}

}  // namespace

std::string doubleText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Zero is handled on its own so that negative zero keeps its sign as "-0.0".
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buffer[64];
  const double magnitude = std::fabs(value);
  // Values from 0.001 up to, but not including, 1e7 use plain decimals: 390 comes out of to_chars
  // as "390" and gains ".0", while 9999999.5 stays as it is.
  if (magnitude >= 1e-3 && magnitude < 1e7) {
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  // "1.5e-05" becomes "1.5E-5"; "1e+07" becomes "1.0E7".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string text(buffer, result.ptr);
  const auto e = text.find('e');
  std::string mantissa = text.substr(0, e);
  if (mantissa.find('.') == std::string::npos) mantissa += ".0";
  // stoi drops the plus sign and leading zeros of the exponent: 1.25e21 gives "1.25e+21", exponent
  // 21, result "1.25E21".
  return mantissa + "E" + std::to_string(std::stoi(text.substr(e + 1)));
}

// Reads every value fresh from the platform on each call. Missing values stay empty for
// deviceInfoFrom to replace.
DeviceFacts currentDeviceFacts() {
  DeviceFacts facts;
  facts.bundleIdentifier = platform::mainBundleIdentifier();
  facts.infoDictionary = platform::mainBundleInfoDictionary();
  facts.systemName = platform::device::systemName();
  facts.operatingSystemVersion = platform::device::operatingSystemVersionString();
  facts.model = platform::device::model();
  facts.screen = platform::device::mainScreenBounds();
  return facts;
}

std::shared_ptr<const DeviceInfo> deviceInfoFrom(const DeviceFacts& facts) {
  // A missing screen becomes default bounds, which format as "(0.0,0.0)".
  const auto screen = facts.screen.value_or(platform::device::ScreenBounds{});
  // Arguments are positional: package name, version, system name, system version, device name,
  // screen size. This is the order in which the tests read them back through the DeviceInfo
  // accessors.
  return std::make_shared<const DeviceInfo>(
      facts.bundleIdentifier.value_or(kUnknownBundleId), applicationVersion(facts.infoDictionary), facts.systemName,
      facts.operatingSystemVersion, platform::device::lowercasedInRootLocale(facts.model),
      "(" + doubleText(screen.width) + "," + doubleText(screen.height) + ")");
}

}  // namespace vornik::sdk::data
