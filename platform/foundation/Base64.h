// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/SecretBytes.h"

namespace vornik::platform {

/// Encodes bytes as standard padded Base64 without line breaks.
VORNIK_PLATFORM_EXPORT std::string base64Encode(const std::uint8_t* bytes, std::size_t length);
VORNIK_PLATFORM_EXPORT std::string base64Encode(std::string_view bytes);
VORNIK_PLATFORM_EXPORT std::string base64Encode(const std::vector<std::uint8_t>& bytes);
/// The same for a secret: the Base64 characters in storage that is wiped when freed.
VORNIK_PLATFORM_EXPORT SecretBytes base64EncodeSecret(std::span<const std::uint8_t> bytes);

/// Decodes standard padded Base64. Strict: the length must be a multiple of 4, padding only at the
/// end, no blanks or line breaks, and unused bits must be zero. Nothing on any malformed input.
VORNIK_PLATFORM_EXPORT std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);
/// The same for a secret: the bytes in storage that is wiped when freed, also on failure.
VORNIK_PLATFORM_EXPORT std::optional<SecretBytes> base64DecodeSecret(std::string_view text);

}  // namespace vornik::platform
