// The build's web engine: the pages of the web engine module, driven on the engine thread, with
// their outcomes handed to the main dispatcher. Without the module there is no web view.
#include "vornik/platform/webkit/ModuleWebView.h"

#include <utility>

#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/webkit/DefaultWebEngine.h"
#include "vornik/platform/webkit/WebEngineThread.h"

namespace vornik::platform::webkit {
namespace {

Error webViewError(WebViewErrorCode code, const std::string& description) {
  return Error(kWebViewErrorDomain, static_cast<std::int64_t>(code), {{kLocalizedDescriptionKey, description}});
}

ScriptResult resultOf(module::ScriptOutcome outcome) {
  using Kind = module::ScriptOutcome::Kind;
  switch (outcome.kind) {
    case Kind::Undefined:
      return {};
    case Kind::Null:
      return {ScriptValue::null(), std::nullopt};
    case Kind::Boolean:
      return {ScriptValue::boolean(outcome.number != 0), std::nullopt};
    case Kind::Number:
      return {ScriptValue::number(outcome.number), std::nullopt};
    case Kind::String:
      return {ScriptValue::string(std::move(outcome.text)), std::nullopt};
    case Kind::Array:
      return {ScriptValue::array(std::move(outcome.text)), std::nullopt};
    case Kind::Object:
      return {ScriptValue::object(std::move(outcome.text)), std::nullopt};
    case Kind::Unsupported:
      return {std::nullopt, webViewError(WebViewErrorCode::JavaScriptResultTypeIsUnsupported, outcome.text)};
    case Kind::ScriptFailed:
      return {std::nullopt, webViewError(WebViewErrorCode::JavaScriptExceptionOccurred, outcome.text)};
    case Kind::Failed:
      break;
  }
  return {std::nullopt, webViewError(WebViewErrorCode::Unknown, outcome.text)};
}

module::ScriptDone onMainDispatcher(ScriptCompletion completion) {
  if (!completion) return nullptr;
  return [completion = std::move(completion)](module::ScriptOutcome outcome) {
    // Dropped by the stop, the outcome becomes a failure, delivered on the stopping thread.
    dispatch::postCompletion(
        dispatch::mainDispatcher(),
        [completion, result = resultOf(std::move(outcome))]() mutable { completion(std::move(result)); },
        [completion] { completion({std::nullopt, webViewError(WebViewErrorCode::Unknown, "The web engine stopped")}); });
  };
}

// The module's page, owned on the engine thread. Left undestroyed when the engine has stopped:
// GTK and WebKit are no longer driven then, and may be torn down by the process's exit.
struct PageHolder {
  std::unique_ptr<module::View> page;

  ~PageHolder() {
    if (webEngineStopping()) keepUndestroyed(page.release());
  }
};

class ModuleWebView final : public WebView {
 public:
  // On the engine thread.
  explicit ModuleWebView(std::unique_ptr<module::View> page)
      : holder_(std::make_shared<PageHolder>()), userAgent_(page->userAgent()) {
    holder_->page = std::move(page);
  }

  // Queued after every call made before: those still reach the page.
  ~ModuleWebView() override { postToWebEngine([holder = std::move(holder_)] { holder->page.reset(); }); }

  std::optional<std::string> userAgent() const override { return userAgent_; }

  void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) override {
    postToWebEngine([holder = holder_, html, baseURL] { holder->page->loadHTML(html, baseURL); });
  }

  void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override {
    postToWebEngine([holder = holder_, script, done = onMainDispatcher(std::move(completion))]() mutable {
      holder->page->evaluate(script, std::move(done));
    });
  }

  void callAsyncJavaScript(const std::string& functionBody, ScriptCompletion completion) override {
    postToWebEngine([holder = holder_, functionBody, done = onMainDispatcher(std::move(completion))]() mutable {
      holder->page->callAsync(functionBody, std::move(done));
    });
  }

 private:
  std::shared_ptr<PageHolder> holder_;  // its page is touched on the engine thread only
  std::optional<std::string> userAgent_;
};

class ModuleWebEngine final : public WebEngine {
 public:
  std::shared_ptr<WebView> makeWebView() override {
    if (!webEngineAvailable()) return nullptr;
    std::shared_ptr<WebView> made;
    runOnWebEngine([&made] { made = wrapModuleView(webEngineModule().makeView()); });
    return made;
  }
};

}  // namespace

std::shared_ptr<WebView> wrapModuleView(std::unique_ptr<module::View> page) {
  // WebKit has set itself up for the process by its first page: the engine thread must stop at
  // exit before what it registered for the exit runs.
  static const bool stopsFirst = (stopWebEngineFirstAtExit(), true);
  (void)stopsFirst;
  return std::make_shared<ModuleWebView>(std::move(page));
}

std::shared_ptr<WebEngine> makeDefaultWebEngine() { return std::make_shared<ModuleWebEngine>(); }

}  // namespace vornik::platform::webkit
