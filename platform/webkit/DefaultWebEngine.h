// The build's own web engine: the web engine module's, defined with its web views.
#pragma once

#include <memory>

#include "vornik/platform/webkit/WebView.h"

namespace vornik::platform::webkit {

std::shared_ptr<WebEngine> makeDefaultWebEngine();

}  // namespace vornik::platform::webkit
