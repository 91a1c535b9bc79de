// Standard Base64 encoding (RFC 4648 section 4) of the telemetry library.
#pragma once

#include <cstddef>
#include <string>

#include "vornik/telemetry/Export.h"

namespace vornik::dfp {

/// The standard Base64 text of `count` bytes at `bytes`: "=" padding, no line breaks,
/// 4 * ceil(count / 3) characters; an empty text for 0 bytes (`bytes` may then be null).
VORNIK_DFP_EXPORT std::string base64Encode(const void* bytes, std::size_t count);

}  // namespace vornik::dfp
