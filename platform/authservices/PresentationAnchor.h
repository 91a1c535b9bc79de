// The window over which the platform presents its sign-in interfaces.
#pragma once

#include <memory>

#include "vornik/platform/Export.h"

namespace vornik::platform::authservices {

/// A top-level window of the application. Each instance is its own window (identity equality);
/// windows made with create() are empty and shown by nobody until a sign-in interface is put over
/// them. Any thread may make one.
class VORNIK_PLATFORM_EXPORT Window final {
 public:
  /// A new, empty window. Never fails.
  static std::shared_ptr<Window> create();

 private:
  Window() = default;
};

/// The window over which a sign-in interface appears.
using PresentationAnchor = std::shared_ptr<Window>;

}  // namespace vornik::platform::authservices
