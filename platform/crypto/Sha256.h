// SHA-256 (FIPS 180-4).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "vornik/platform/Export.h"

namespace vornik::platform::crypto {

/// The 32-byte SHA-256 digest of `data` (any length, including zero). Raises the framework's
/// UnderlyingCoreCryptoError only when the library itself fails.
VORNIK_PLATFORM_EXPORT std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);

}  // namespace vornik::platform::crypto
