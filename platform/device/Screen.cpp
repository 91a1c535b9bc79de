#include "vornik/platform/device/Screen.h"

#include <cmath>
#include <mutex>
#include <string>

#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform::device {
namespace {

struct ScreenSetting {
  std::mutex mutex;
  std::optional<ScreenBounds> bounds;
};

ScreenSetting& screenSetting() {
  static auto* setting = new ScreenSetting();  // never destroyed: usable until the process ends
  return *setting;
}

bool isSide(double value) { return std::isfinite(value) && value > 0; }

}  // namespace

std::optional<ScreenBounds> mainScreenBounds() {
  auto& setting = screenSetting();
  const std::lock_guard lock(setting.mutex);
  return setting.bounds;
}

void setMainScreenBounds(std::optional<ScreenBounds> bounds) {
  if (bounds && !(isSide(bounds->width) && isSide(bounds->height))) {
    throw InvalidArgumentException(std::string("screen bounds need a finite width and height above zero"));
  }
  auto& setting = screenSetting();
  const std::lock_guard lock(setting.mutex);
  setting.bounds = bounds;
}

}  // namespace vornik::platform::device
