// Built when WebKitGTK is not: the build's engine has no web view.
#include "vornik/platform/webkit/DefaultWebEngine.h"

namespace vornik::platform::webkit {

std::shared_ptr<WebEngine> makeDefaultWebEngine() { return noWebEngine(); }

}  // namespace vornik::platform::webkit
