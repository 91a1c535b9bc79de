/*
 * Holds the process's web engine. A process-wide setting stores the installed engine, and
 * currentWebEngine falls back to the build's engine when nothing is installed or when running in a
 * forked child. noWebEngine and defaultWebEngine each build their engine once and always return
 * the same shared pointer, so callers can compare engines for equality.
 */
#include "vornik/platform/webkit/WebView.h"

#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/foundation/ProcessSetting.h"
#include "vornik/platform/webkit/DefaultWebEngine.h"

namespace vornik::platform::webkit {
namespace {

class NoWebEngine final : public WebEngine {
 public:
  std::shared_ptr<WebView> makeWebView() override { return nullptr; }
};

ProcessSetting<std::shared_ptr<WebEngine>>& engineSetting() {
  static NoDestructor<ProcessSetting<std::shared_ptr<WebEngine>>> setting;
  return *setting;
}

}  // namespace

WebView::~WebView() = default;
WebEngine::~WebEngine() = default;

std::shared_ptr<WebEngine> noWebEngine() {
  static const NoDestructor<std::shared_ptr<WebEngine>> engine(std::make_shared<NoWebEngine>());
  return *engine;
}

std::shared_ptr<WebEngine> defaultWebEngine() {
  static const NoDestructor<std::shared_ptr<WebEngine>> engine(makeDefaultWebEngine());
  return *engine;
}

std::shared_ptr<WebEngine> currentWebEngine() {
  // The setting's lock may be held by a thread of the parent; the build's engine refuses the child.
  if (dispatch::isForkedChild()) return defaultWebEngine();
  auto installed = engineSetting().get();
  // A null setting means the build's engine, as after setWebEngine(nullptr) or before any install.
  return installed ? installed : defaultWebEngine();
}

void setWebEngine(std::shared_ptr<WebEngine> engine) {
  dispatch::refuseInForkedChild();
  engineSetting().set(std::move(engine));
}

}  // namespace vornik::platform::webkit
