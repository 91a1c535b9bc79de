#pragma once

#include <array>
#include <string_view>

namespace vornik::sdk::data {

/// The client platform; its lower-case name ends the user agent.
enum class ClientPlatformType { ANDROID = 0, IOS = 1, REACTNATIVE = 2, JVM = 3 };

/// Every value in ordinal order.
inline constexpr std::array<ClientPlatformType, 4> kClientPlatformTypeEntries = {
    ClientPlatformType::ANDROID, ClientPlatformType::IOS, ClientPlatformType::REACTNATIVE, ClientPlatformType::JVM};

constexpr std::string_view name(ClientPlatformType type) {
  switch (type) {
    case ClientPlatformType::ANDROID: return "ANDROID";
    case ClientPlatformType::IOS: return "IOS";
    case ClientPlatformType::REACTNATIVE: return "REACTNATIVE";
    case ClientPlatformType::JVM: return "JVM";
  }
  return "";
}

constexpr int ordinal(ClientPlatformType type) { return static_cast<int>(type); }

}  // namespace vornik::sdk::data
