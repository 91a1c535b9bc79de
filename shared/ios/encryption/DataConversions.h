// Conversions between byte arrays and platform data objects, used wherever the core crosses to
// the platform.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vornik/shared/Export.h"
#include "vornik/platform/foundation/Data.h"

namespace vornik::sdk::encryption {

/// A new byte array holding a copy of the data object's bytes; an absent or zero-length object
/// gives an empty array. Raises platform::InvalidArgumentException for an object of 2^31 bytes or
/// more, which a byte array cannot hold. Thread-safe.
VORNIK_SDK_EXPORT std::vector<std::uint8_t> toByteArray(const std::optional<platform::Data>& data);
VORNIK_SDK_EXPORT std::vector<std::uint8_t> toByteArray(const platform::Data& data);

/// A new data object holding a copy of the array's bytes (an empty array gives a zero-length
/// object); later changes of the array do not reach it. Thread-safe.
VORNIK_SDK_EXPORT platform::Data toNSData(const std::vector<std::uint8_t>& bytes);

}  // namespace vornik::sdk::encryption
