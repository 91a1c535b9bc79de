/*
 * Reports machine facts. The processor count and memory come from sysconf, the uptime from a clock
 * that keeps running through suspend, and the operating system text from os-release's PRETTY_NAME
 * joined with uname's kernel release. When the system cannot tell, each function answers with
 * nothing or a fallback instead of failing.
 */
#include "vornik/platform/device/ProcessInfo.h"

#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

namespace vornik::platform::device {
namespace {

// PRETTY_NAME of an os-release file: a shell-style assignment, its value optionally quoted.
std::optional<std::string> prettyName(const char* path) {
  std::ifstream file(path);
  constexpr std::string_view kKey = "PRETTY_NAME=";
  int lines = 0;
  // At most 200 lines are read, so an endless file cannot stall the lookup. The first PRETTY_NAME
  // line wins.
  for (std::string line; lines < 200 && std::getline(file, line); ++lines) {
    if (line.compare(0, kKey.size(), kKey) != 0) continue;
    std::string value = line.substr(kKey.size());
    // Quotes are stripped only when both ends hold the same one: 'Debian 12' loses them, while
    // "Debian 12' keeps both.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    std::string plain;
    for (std::size_t i = 0; i < value.size(); ++i) {
      // A backslash drops out and the next character is kept as it is: a\"b becomes a"b. A lone
      // backslash at the very end is kept.
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      plain += value[i];
    }
    // An empty value counts as absent, so the caller tries the next file and then falls back to
    // "Linux".
    if (plain.empty()) return std::nullopt;
    return plain;
  }
  return std::nullopt;
}

}  // namespace

std::string operatingSystemVersionString() {
  struct utsname names {};
  // When uname fails, the struct is zeroed, so the release is an empty string and the text ends in
  // ", kernel ".
  if (::uname(&names) != 0) names = {};
  auto name = prettyName("/etc/os-release");
  if (!name) name = prettyName("/usr/lib/os-release");
  return name.value_or("Linux") + ", kernel " + names.release;
}

std::optional<long> processorCount() {
  const long count = ::sysconf(_SC_NPROCESSORS_CONF);
  if (count < 1) return std::nullopt;
  return count;
}

std::optional<long long> physicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages < 1 || pageSize < 1) return std::nullopt;
  // The product is widened before multiplying: 4,000,000 pages of 4096 bytes is 16,384,000,000,
  // which does not fit a 32-bit long.
  return static_cast<long long>(pages) * pageSize;
}

std::optional<double> systemUptime() {
  // CLOCK_BOOTTIME keeps counting while the system is suspended, as an uptime should.
  timespec now{};
  if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  // For example, 12 s and 500,000,000 ns give 12.5.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace vornik::platform::device
