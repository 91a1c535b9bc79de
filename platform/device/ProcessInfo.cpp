#include "vornik/platform/device/ProcessInfo.h"

#include <time.h>
#include <unistd.h>

namespace vornik::platform::device {

std::optional<long> processorCount() {
  const long count = ::sysconf(_SC_NPROCESSORS_CONF);
  if (count < 1) return std::nullopt;
  return count;
}

std::optional<long long> physicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages < 1 || pageSize < 1) return std::nullopt;
  return static_cast<long long>(pages) * pageSize;
}

std::optional<double> systemUptime() {
  // CLOCK_BOOTTIME keeps counting while the system is suspended, as an uptime should.
  timespec now{};
  if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace vornik::platform::device
