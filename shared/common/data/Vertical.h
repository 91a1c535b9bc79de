// The kind of project: business-to-business or consumer.
#pragma once

#include <array>
#include <string_view>

#include "vornik/shared/common/data/Enum.h"

namespace vornik::sdk::data {

/// Entries in ordinal order. Serializer: `serialization::EnumSerializer<Vertical>::instance()`.
enum class Vertical { B2B, CONSUMER };

template <>
struct EnumTraits<Vertical> {
  static constexpr std::string_view serialName = "com.vornik.sdk.data.Vertical";
  static constexpr std::array<std::string_view, 2> names = {"B2B", "CONSUMER"};
};

}  // namespace vornik::sdk::data
