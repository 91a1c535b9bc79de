// Small text helpers.
#pragma once

#include <string_view>

#include "vornik/shared/Export.h"

namespace vornik::sdk::utils {

/// True when `text` (UTF-8) is empty or holds only white space: the ASCII controls 0x09-0x0D and
/// 0x1C-0x1F, the blank, and the Unicode space and line separators. Malformed UTF-8 is not blank.
VORNIK_SDK_EXPORT bool isBlank(std::string_view text);

}  // namespace vornik::sdk::utils
