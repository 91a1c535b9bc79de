// The web views of the web engine module, for the other parts of the platform that get pages
// from it (a browser window). Not installed.
#pragma once

#include <memory>

#include "vornik/platform/webkit/WebEngineModule.h"
#include "vornik/platform/webkit/WebView.h"

namespace vornik::platform::webkit {

/// A WebView over `page`, which it owns (destroyed on the engine thread). Call it on the engine
/// thread (WebEngineThread.h); `page` must not be null.
std::shared_ptr<WebView> wrapModuleView(std::unique_ptr<module::View> page);

}  // namespace vornik::platform::webkit
