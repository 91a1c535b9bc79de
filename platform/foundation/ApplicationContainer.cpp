#include "vornik/platform/foundation/ApplicationContainer.h"

#include <plist/plist.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>

namespace vornik::platform {
namespace {

std::filesystem::path executablePath() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

bool isSafeBundleIdentifier(const std::string& identifier) {
  if (identifier.empty() || identifier == "." || identifier == "..") return false;
  for (const char c : identifier) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::optional<std::string> readBundleIdentifier() {
  const auto executable = executablePath();
  if (executable.empty()) return std::nullopt;
  std::ifstream file(executable.parent_path() / "Info.plist", std::ios::binary);
  if (!file) return std::nullopt;
  const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // An Info.plist is small; anything larger is not one.
  if (contents.empty() || contents.size() > (1u << 20)) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(contents.data(), static_cast<std::uint32_t>(contents.size()), &root);
  const std::unique_ptr<void, decltype(&plist_free)> owner(root, &plist_free);
  if (root == nullptr || plist_get_node_type(root) != PLIST_DICT) return std::nullopt;
  plist_t node = plist_dict_get_item(root, "CFBundleIdentifier");
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* value = nullptr;
  plist_get_string_val(node, &value);
  if (value == nullptr) return std::nullopt;
  std::string identifier(value);
  std::free(value);
  if (!isSafeBundleIdentifier(identifier)) return std::nullopt;
  return identifier;
}

std::filesystem::path dataHome() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
  std::filesystem::path home;
  if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] == '/') {
    home = variable;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    home = entry->pw_dir;
  } else {
    home = "/";
  }
  return home / ".local" / "share";
}

struct ContainerSetting {
  std::mutex mutex;
  std::filesystem::path forTesting;
};

ContainerSetting& containerSetting() {
  static auto* setting = new ContainerSetting();  // never destroyed: usable until the process ends
  return *setting;
}

}  // namespace

std::optional<std::string> mainBundleIdentifier() {
  static const std::optional<std::string> identifier = readBundleIdentifier();
  return identifier;
}

std::filesystem::path applicationContainer() {
  {
    auto& setting = containerSetting();
    const std::lock_guard lock(setting.mutex);
    if (!setting.forTesting.empty()) return setting.forTesting;
  }
  if (auto identifier = mainBundleIdentifier()) return dataHome() / *identifier;
  auto name = executablePath().filename();
  return dataHome() / (name.empty() ? std::filesystem::path("vornik") : name);
}

void setApplicationContainerForTesting(const std::filesystem::path& folder) {
  auto& setting = containerSetting();
  const std::lock_guard lock(setting.mutex);
  setting.forTesting = folder;
}

}  // namespace vornik::platform
