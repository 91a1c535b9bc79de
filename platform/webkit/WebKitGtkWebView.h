// The WebKitGTK backend of WebView, for other parts of the platform layer that make their own
// WebKit views on the engine thread (a browser window). Built only with WebKitGTK; not installed.
#pragma once

#include <memory>

#include "vornik/platform/webkit/WebView.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace vornik::platform::webkit {

/// A WebView over `view`, which keeps a reference to it (released on the engine thread). Call it
/// on the engine thread (WebEngineThread.h) with a view made there; `view` must not be null.
std::shared_ptr<WebView> wrapWebKitWebView(WebKitWebView* view);

/// The network session of the process's web views: ephemeral, so that pages write nothing to
/// disk. Engine thread only. Answers a borrowed pointer.
WebKitNetworkSession* ephemeralNetworkSession();

}  // namespace vornik::platform::webkit
