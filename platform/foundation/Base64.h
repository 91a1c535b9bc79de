// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornik/platform/Export.h"

namespace vornik::platform {

/// Encodes bytes as standard padded Base64 without line breaks.
VORNIK_PLATFORM_EXPORT std::string base64Encode(const std::uint8_t* bytes, std::size_t length);
VORNIK_PLATFORM_EXPORT std::string base64Encode(std::string_view bytes);
VORNIK_PLATFORM_EXPORT std::string base64Encode(const std::vector<std::uint8_t>& bytes);

/// Decodes standard padded Base64. Strict: the length must be a multiple of 4, padding only at the
/// end, no blanks or line breaks, and unused bits must be zero. Nothing on any malformed input.
VORNIK_PLATFORM_EXPORT std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace vornik::platform
