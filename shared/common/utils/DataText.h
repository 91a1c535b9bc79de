// Text from the bytes of a platform data object.
#pragma once

#include <optional>
#include <string>

#include "vornik/shared/Export.h"
#include "vornik/platform/foundation/Data.h"

namespace vornik::sdk::utils {

/// The text that the bytes spell as UTF-8, or nothing when they are not well-formed UTF-8
/// (overlong forms, surrogates, code points above U+10FFFF and cut sequences are not). The bytes
/// are kept as they are, a byte-order mark and NUL characters included. Thread-safe.
VORNIK_SDK_EXPORT std::optional<std::string> toUtf8String(const platform::Data& data);

}  // namespace vornik::sdk::utils
