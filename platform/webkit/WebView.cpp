#include "vornik/platform/webkit/WebView.h"

#include <mutex>

#include "vornik/platform/webkit/DefaultWebEngine.h"

namespace vornik::platform::webkit {
namespace {

class NoWebEngine final : public WebEngine {
 public:
  std::shared_ptr<WebView> makeWebView() override { return nullptr; }
};

struct EngineSetting {
  std::mutex mutex;
  std::shared_ptr<WebEngine> installed;
};

EngineSetting& engineSetting() {
  static auto* setting = new EngineSetting();  // never destroyed: usable until the process ends
  return *setting;
}

}  // namespace

WebView::~WebView() = default;
WebEngine::~WebEngine() = default;

std::shared_ptr<WebEngine> noWebEngine() {
  // Leaked on purpose, like every process-wide platform object: usable until the process ends.
  static const auto* engine = new std::shared_ptr<WebEngine>(std::make_shared<NoWebEngine>());
  return *engine;
}

std::shared_ptr<WebEngine> defaultWebEngine() {
  static const auto* engine = new std::shared_ptr<WebEngine>(makeDefaultWebEngine());
  return *engine;
}

std::shared_ptr<WebEngine> currentWebEngine() {
  {
    auto& setting = engineSetting();
    const std::lock_guard lock(setting.mutex);
    if (setting.installed) return setting.installed;
  }
  return defaultWebEngine();
}

void setWebEngine(std::shared_ptr<WebEngine> engine) {
  auto& setting = engineSetting();
  const std::lock_guard lock(setting.mutex);
  setting.installed = std::move(engine);
}

}  // namespace vornik::platform::webkit
