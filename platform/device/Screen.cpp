/*
 * Holds the main screen's bounds in a process-wide setting that is never destroyed. Each new value
 * is checked before it is stored, so readers only ever see nothing or two finite sides above zero.
 */
#include "vornik/platform/device/Screen.h"

#include <cmath>
#include <string>

#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/foundation/ProcessSetting.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform::device {
namespace {

ProcessSetting<std::optional<ScreenBounds>>& screenSetting() {
  static NoDestructor<ProcessSetting<std::optional<ScreenBounds>>> setting;
  return *setting;
}

// NaN, the infinities, zero and negative values all fail.
bool isSide(double value) { return std::isfinite(value) && value > 0; }

}  // namespace

std::optional<ScreenBounds> mainScreenBounds() {
  return screenSetting().get();
}

void setMainScreenBounds(std::optional<ScreenBounds> bounds) {
  // Nothing is stored without a check and clears the setting.
  if (bounds && !(isSide(bounds->width) && isSide(bounds->height))) {
    throw InvalidArgumentException(std::string("screen bounds need a finite width and height above zero"));
  }
  screenSetting().set(bounds);
}

}  // namespace vornik::platform::device
