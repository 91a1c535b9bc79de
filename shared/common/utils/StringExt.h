// Text helpers of the core.
#pragma once

#include <string>
#include <string_view>

#include "vornik/shared/Export.h"

namespace vornik::sdk::utils {

/// Standard Base64 text turned into the URL-safe form without padding: every "+" becomes "-",
/// every "/" becomes "_", and every "=" is removed. Any text is accepted; thread-safe.
VORNIK_SDK_EXPORT std::string vornikUrlEncode(std::string_view text);

}  // namespace vornik::sdk::utils
