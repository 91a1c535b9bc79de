// The main screen's size, as the host application sets it.
#pragma once

#include <optional>

#include "vornik/platform/Export.h"

namespace vornik::platform::device {

/// A screen's bounds in points.
struct ScreenBounds {
  double width = 0;
  double height = 0;
  friend bool operator==(const ScreenBounds&, const ScreenBounds&) = default;
};

/// The main screen's bounds as the host last set them with setMainScreenBounds; nothing until then
/// and for a host without a screen (a service, a command-line tool). Thread-safe.
VORNIK_PLATFORM_EXPORT std::optional<ScreenBounds> mainScreenBounds();

/// Sets the main screen's bounds for the whole process (the host knows the screen it shows its
/// windows on); nothing means "no screen". Raises InvalidArgumentException when a side is not a
/// finite number above zero, and then keeps the previous setting. Thread-safe.
VORNIK_PLATFORM_EXPORT void setMainScreenBounds(std::optional<ScreenBounds> bounds);

}  // namespace vornik::platform::device
