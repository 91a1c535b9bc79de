// Random bytes of the telemetry library, read from the system random device.
#pragma once

#include <cstddef>
#include <string>


namespace vornik::dfp {

/// Fills `buffer` with `count` random bytes from "/dev/urandom", or from "/dev/random" when the
/// first cannot be opened. Each call opens and closes its own descriptor. Answers false when
/// neither device opens or a read fails or ends early; the buffer is then not to be used. A null
/// buffer with a count of 0 succeeds. Any thread.
bool readRandomBytes(void* buffer, std::size_t count);

/// The two devices that readRandomBytes opens, for the whole process. Tests point them at other
/// paths; everyone else keeps the defaults.
struct RandomDevicePaths {
  std::string primary = "/dev/urandom";
  std::string fallback = "/dev/random";
};
void setRandomDevicePaths(RandomDevicePaths paths);

}  // namespace vornik::dfp
