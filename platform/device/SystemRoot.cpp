#include "vornik/platform/device/SystemRoot.h"

#include <mutex>

namespace vornik::platform::device {
namespace {

struct RootSetting {
  std::mutex mutex;
  std::filesystem::path forTesting;
};

RootSetting& rootSetting() {
  static auto* setting = new RootSetting();  // never destroyed: usable until the process ends
  return *setting;
}

}  // namespace

std::filesystem::path systemRoot() {
  auto& setting = rootSetting();
  const std::lock_guard lock(setting.mutex);
  return setting.forTesting.empty() ? std::filesystem::path("/") : setting.forTesting;
}

void setSystemRootForTesting(const std::filesystem::path& folder) {
  auto& setting = rootSetting();
  const std::lock_guard lock(setting.mutex);
  setting.forTesting = folder;
}

}  // namespace vornik::platform::device
