// Standard Base64 encoding (RFC 4648 section 4) of the telemetry library.
#pragma once

#include <cstddef>
#include <string>


namespace vornik::dfp {

/// The standard Base64 text of `count` bytes at `bytes`: "=" padding, no line breaks,
/// 4 * ceil(count / 3) characters; an empty text for 0 bytes (`bytes` may then be null).
std::string base64Encode(const void* bytes, std::size_t count);

}  // namespace vornik::dfp
