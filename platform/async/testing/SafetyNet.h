// How long a concurrency test waits for something that should happen at once before it fails
// instead of hanging.
#pragma once

#include <chrono>

namespace vornik::platform::async::testing {

inline constexpr std::chrono::milliseconds kSafetyNet{30'000};

}  // namespace vornik::platform::async::testing
