// The build's web engine: the pages of the web engine module, driven on the engine thread, with
// their outcomes handed to the main dispatcher. Without the module there is no web view.
#include "vornik/platform/webkit/ModuleWebView.h"

#include <exception>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/dispatch/DroppedFailures.h"
#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/foundation/NoDestructor.h"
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

// What a script answers when the engine refused it, or stopped before its outcome came.
ScriptResult engineStopped() {
  return {std::nullopt, webViewError(WebViewErrorCode::Unknown, "The web engine stopped")};
}

// Hands `result` to `completion` on the main dispatcher; dropped by the stop, the script answers
// that the engine stopped, on the stopping thread.
void answerOnMainDispatcher(ScriptCompletion completion, ScriptResult result) {
  dispatch::postCompletion(
      dispatch::mainDispatcher(),
      [completion, result = std::move(result)]() mutable { completion(std::move(result)); },
      [completion] { completion(engineStopped()); });
}

// The child has no dispatcher thread to answer on: the answer comes at once, on the calling thread.
void answerInForkedChild(const ScriptCompletion& completion) {
  try {
    completion({std::nullopt, webViewError(WebViewErrorCode::Unknown, dispatch::forkedChildMessage())});
  } catch (...) {
    reportDroppedFailure("a web view script's completion", std::current_exception());
  }
}

// The completions of the scripts given to the engine whose outcome has not come. Whoever takes a
// completion out answers it, so each is answered once: its outcome, a refused post, or the
// engine's stop, which answers the rest from the engine thread once that has left its loop, when
// no outcome can come any more (a script still waiting inside WebKit never finishes then).
class OpenScripts {
 public:
  using Open = std::shared_ptr<ScriptCompletion>;

  static OpenScripts& instance() {
    static NoDestructor<OpenScripts> scripts;
    static const bool answeredAtTheStop = (whenWebEngineStopped([&open = *scripts] { open.answerAll(); }), true);
    (void)answeredAtTheStop;
    return *scripts;
  }

  Open add(ScriptCompletion completion) {
    auto open = std::make_shared<ScriptCompletion>(std::move(completion));
    const std::lock_guard lock(mutex_);
    open_.insert(open);
    return open;
  }

  // Answers `open` with `result` unless it was answered already.
  void answer(const Open& open, ScriptResult result) {
    {
      const std::lock_guard lock(mutex_);
      if (open_.erase(open) == 0) return;
    }
    answerOnMainDispatcher(std::move(*open), std::move(result));
  }

 private:
  void answerAll() {
    std::unordered_set<Open> stopped;
    {
      const std::lock_guard lock(mutex_);
      stopped.swap(open_);
    }
    for (const auto& open : stopped) answerOnMainDispatcher(std::move(*open), engineStopped());
  }

  std::mutex mutex_;
  std::unordered_set<Open> open_;  // guarded by mutex_
};

// The module's page, owned and destroyed on the engine thread. Left undestroyed when the engine has
// stopped (GTK and WebKit are no longer driven then, and may be torn down by the process's exit),
// and when its last holder goes on another thread (a refused post): they run on that thread only.
struct PageHolder {
  std::unique_ptr<module::View> page;

  ~PageHolder() {
    if (!isWebEngineThread() || webEngineStopping()) keepUndestroyed(page.release());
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
    run(&module::View::evaluate, script, std::move(completion));
  }

  void callAsyncJavaScript(const std::string& functionBody, ScriptCompletion completion) override {
    run(&module::View::callAsync, functionBody, std::move(completion));
  }

 private:
  using ScriptCall = void (module::View::*)(const std::string&, module::ScriptDone);

  void run(ScriptCall call, const std::string& text, ScriptCompletion completion) {
    if (dispatch::isForkedChild()) {
      if (completion) answerInForkedChild(completion);
      return;
    }
    if (!completion) {
      postToWebEngine([holder = holder_, call, text] { (holder->page.get()->*call)(text, nullptr); });
      return;
    }
    auto& scripts = OpenScripts::instance();
    auto open = scripts.add(std::move(completion));
    const bool posted = postToWebEngine([holder = holder_, call, text, open] {
      (holder->page.get()->*call)(text, [open](module::ScriptOutcome outcome) {
        OpenScripts::instance().answer(open, resultOf(std::move(outcome)));
      });
    });
    if (!posted) scripts.answer(open, engineStopped());
  }

  std::shared_ptr<PageHolder> holder_;  // its page is touched on the engine thread only
  std::optional<std::string> userAgent_;
};

class ModuleWebEngine final : public WebEngine {
 public:
  std::shared_ptr<WebView> makeWebView() override {
    dispatch::refuseInForkedChild();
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
