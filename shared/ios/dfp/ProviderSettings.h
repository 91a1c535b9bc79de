// Settings shared by the CAPTCHA and DFP provider wrappers.
#pragma once

#include <chrono>

namespace vornik::sdk::dfp {

/// How long a provider wrapper waits for a native provider's answer unless told otherwise.
inline constexpr std::chrono::milliseconds kDefaultProviderWaitLimit{30000};

}  // namespace vornik::sdk::dfp
