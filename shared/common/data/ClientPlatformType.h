#pragma once

#include <array>
#include <string_view>

#include "vornik/shared/common/data/Enum.h"

namespace vornik::sdk::data {

/// The client platform; its lower-case name ends the user agent. Entries in ordinal order.
enum class ClientPlatformType { ANDROID, IOS, REACTNATIVE, JVM };

template <>
struct EnumTraits<ClientPlatformType> {
  static constexpr std::string_view serialName = "com.vornik.sdk.data.ClientPlatformType";
  static constexpr std::array<std::string_view, 4> names = {"ANDROID", "IOS", "REACTNATIVE", "JVM"};
};

}  // namespace vornik::sdk::data
