/*
 * Fills caller buffers from a random device path, opening and closing a new descriptor on every
 * call. The primary and fallback paths live in one never-freed process-wide struct guarded by a
 * mutex. setRandomDevicePaths replaces that struct under the lock, while openDevice copies both
 * paths under the lock and opens them outside it.
 */
#include "vornik/telemetry/crypto/RandomDevice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

namespace vornik::dfp {

namespace {

std::mutex& pathsMutex() {
  static std::mutex mutex;
  return mutex;
}

RandomDevicePaths& paths() {
  static RandomDevicePaths* value = new RandomDevicePaths();  // never destroyed: usable at exit
  return *value;
}

int openDevice() {
  std::string primary;
  std::string fallback;
  {
    std::lock_guard lock(pathsMutex());
    primary = paths().primary;
    fallback = paths().fallback;
  }
  int fd = ::open(primary.c_str(), O_RDONLY | O_CLOEXEC);
  // The fallback is tried only when opening the primary fails; a read error on the primary does
  // not switch devices.
  if (fd < 0) fd = ::open(fallback.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

}  // namespace

bool readRandomBytes(void* buffer, std::size_t count) {
  if (count == 0) return true;
  if (buffer == nullptr) return false;
  const int fd = openDevice();
  if (fd < 0) return false;
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got = ::read(fd, out + filled, count - filled);
    // A read interrupted by a signal is retried. Any other error, and a return of 0 at end of
    // file, fails the whole call: a 40-byte file cannot fill 41 bytes.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ::close(fd);
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return true;
}

void setRandomDevicePaths(RandomDevicePaths value) {
  std::lock_guard lock(pathsMutex());
  paths() = std::move(value);
}

}  // namespace vornik::dfp
