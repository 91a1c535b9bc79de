// The build's own web engine; one of two files defines it, by whether the build has WebKitGTK.
#pragma once

#include <memory>

#include "vornik/platform/webkit/WebView.h"

namespace vornik::platform::webkit {

std::shared_ptr<WebEngine> makeDefaultWebEngine();

}  // namespace vornik::platform::webkit
