/*
 * Finds the default GPU by scanning sys/class/drm under systemRoot() for entries named "card"
 * followed only by digits. The cards are ordered by that number. The first card whose uevent file
 * has a non-empty DRIVER gives the answer, with PCI_ID appended after a space when it is present.
 */
#include "vornik/platform/device/GraphicsDevice.h"

#include <charconv>
#include <fstream>
#include <map>
#include <system_error>

#include "vornik/platform/device/SystemRoot.h"

namespace vornik::platform::device {
namespace {

// The card number of a name "cardN"; connectors ("card0-HDMI-A-1") and render nodes are not cards.
std::optional<unsigned> cardNumber(const std::string& name) {
  // A name of exactly "card" has no number and is rejected.
  if (name.size() <= 4 || name.compare(0, 4, "card") != 0) return std::nullopt;
  unsigned number = 0;
  const auto* end = name.data() + name.size();
  const auto [rest, error] = std::from_chars(name.data() + 4, end, number);
  // Any text after the digits rejects the name, so "card0-HDMI-A-1" is no card.
  if (error != std::errc() || rest != end) return std::nullopt;
  return number;
}

// The KEY=value lines of a device's uevent file.
std::map<std::string, std::string> ueventOf(const std::filesystem::path& card) {
  std::map<std::string, std::string> entries;
  std::ifstream file(card / "device" / "uevent");
  std::string line;
  while (std::getline(file, line)) {
    const auto equals = line.find('=');
    // Lines without '=' are skipped; emplace keeps the first of any repeated key.
    if (equals != std::string::npos) entries.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return entries;
}

}  // namespace

std::optional<std::string> defaultGpuName() {
  const auto drm = systemRoot() / "sys" / "class" / "drm";
  // Ordering by number puts card2 before card10, which sorting by name would not.
  std::map<unsigned, std::filesystem::path> cards;
  std::error_code error;
  // A missing or unreadable folder ends the scan quietly and leaves no cards.
  for (std::filesystem::directory_iterator it(drm, error), end; !error && it != end; it.increment(error)) {
    if (const auto number = cardNumber(it->path().filename().string())) cards.emplace(*number, it->path());
  }
  for (const auto& [number, card] : cards) {
    const auto uevent = ueventOf(card);
    const auto driver = uevent.find("DRIVER");
    // A card without a driver is skipped in favour of the next.
    if (driver == uevent.end() || driver->second.empty()) continue;
    const auto pciId = uevent.find("PCI_ID");
    if (pciId == uevent.end() || pciId->second.empty()) return driver->second;
    return driver->second + " " + pciId->second;
  }
  return std::nullopt;
}

}  // namespace vornik::platform::device
