// The mode of DFP-protected authentication.
#pragma once

#include <array>
#include <string_view>

#include "vornik/shared/common/data/Enum.h"

namespace vornik::sdk::data {

/// Entries in ordinal order. Serializer: `serialization::EnumSerializer<DFPProtectedAuthMode>::instance()`.
enum class DFPProtectedAuthMode { OBSERVATION, DECISIONING };

template <>
struct EnumTraits<DFPProtectedAuthMode> {
  static constexpr std::string_view serialName = "com.vornik.sdk.data.DFPProtectedAuthMode";
  static constexpr std::array<std::string_view, 2> names = {"OBSERVATION", "DECISIONING"};
};

}  // namespace vornik::sdk::data
