// Inside the web engine module: the WebKitGTK pages and browser windows share these. Not part of
// VornikPlatform; not installed.
#pragma once

#include <memory>

#include "vornik/platform/webkit/WebEngineModule.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace vornik::platform::webkit::module {

/// A View over `view`, which keeps a reference to it. `view` must not be null.
std::unique_ptr<View> wrapWebKitWebView(WebKitWebView* view);

/// The network session of the process's web views: ephemeral, so that their pages write nothing
/// to disk. Answers a borrowed pointer.
WebKitNetworkSession* ephemeralNetworkSession();

/// Opens a browser window (defined with the browser window).
OpenedWindow openBrowserWindow(WindowRequest request);

}  // namespace vornik::platform::webkit::module
