#include "vornik/platform/webkit/WebKitGtkWebView.h"

#include <webkit/webkit.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/webkit/DefaultWebEngine.h"
#include "vornik/platform/webkit/WebEngineThread.h"

namespace vornik::platform::webkit {
namespace {

// Names the isolated world that stands for the platform's default client world.
constexpr const char kDefaultClientWorld[] = "vornik-default-client";

Error webViewError(WebViewErrorCode code, const std::string& description) {
  return Error(kWebViewErrorDomain, static_cast<std::int64_t>(code), {{kLocalizedDescriptionKey, description}});
}

std::string takeText(char* text) {
  std::string copy = text != nullptr ? text : "";
  g_free(text);
  return copy;
}

// Converts on the engine thread: JSC values must not leave it.
ScriptResult resultOf(JSCValue* value) {
  if (jsc_value_is_undefined(value)) return {};
  if (jsc_value_is_null(value)) return {ScriptValue::null(), std::nullopt};
  if (jsc_value_is_boolean(value)) return {ScriptValue::boolean(jsc_value_to_boolean(value) != FALSE), std::nullopt};
  if (jsc_value_is_number(value)) return {ScriptValue::number(jsc_value_to_double(value)), std::nullopt};
  if (jsc_value_is_string(value)) return {ScriptValue::string(takeText(jsc_value_to_string(value))), std::nullopt};
  if (!jsc_value_is_function(value) && jsc_value_is_object(value)) {
    if (char* json = jsc_value_to_json(value, 0); json != nullptr) {
      const bool isArray = jsc_value_is_array(value) != FALSE;
      std::string text = takeText(json);
      return {isArray ? ScriptValue::array(std::move(text)) : ScriptValue::object(std::move(text)), std::nullopt};
    }
  }
  return {std::nullopt, webViewError(WebViewErrorCode::JavaScriptResultTypeIsUnsupported,
                                     "JavaScript execution returned a result of an unsupported type")};
}

ScriptResult resultOf(GError* error) {
  std::string message = error != nullptr && error->message != nullptr ? error->message : "JavaScript call failed";
  auto code = WebViewErrorCode::Unknown;
  if (error != nullptr && error->domain == WEBKIT_JAVASCRIPT_ERROR) {
    if (error->code == WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED) code = WebViewErrorCode::JavaScriptExceptionOccurred;
    if (error->code == WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT) code = WebViewErrorCode::JavaScriptResultTypeIsUnsupported;
  }
  return {std::nullopt, webViewError(code, message)};
}

using Finish = JSCValue* (*)(WebKitWebView*, GAsyncResult*, GError**);

struct PendingScript {
  Finish finish;
  ScriptCompletion completion;
};

void scriptFinished(GObject* source, GAsyncResult* asyncResult, gpointer data) {
  std::unique_ptr<PendingScript> pending(static_cast<PendingScript*>(data));
  GError* error = nullptr;
  JSCValue* value = pending->finish(WEBKIT_WEB_VIEW(source), asyncResult, &error);
  ScriptResult result = value != nullptr ? resultOf(value) : resultOf(error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  if (!pending->completion) return;
  dispatch::mainDispatcher().post(
      [completion = std::move(pending->completion), result = std::move(result)]() mutable { completion(std::move(result)); });
}

// The engine-thread side of one view. Script calls made while a page that loadHTMLString asked
// for is still loading wait for it: run at once they would land in the document that the load is
// replacing, and a script still awaiting something there would be dropped with it.
struct ViewState {
  WebKitWebView* view = nullptr;
  bool loading = false;
  std::deque<std::function<void()>> waiting;
  gulong loadChanged = 0;
  gulong processTerminated = 0;

  void runWhenLoaded(std::function<void()> call) {
    if (loading) {
      waiting.push_back(std::move(call));
    } else {
      call();
    }
  }

  void loadEnded() {
    loading = false;
    auto calls = std::move(waiting);
    waiting.clear();
    for (auto& call : calls) call();
  }
};

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // A load that a newer one cancelled also finishes; wait for the newest.
  if (event == WEBKIT_LOAD_FINISHED && !webkit_web_view_is_loading(view)) static_cast<ViewState*>(data)->loadEnded();
}

void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  // The page is gone: let waiting calls run and fail rather than wait for ever.
  static_cast<ViewState*>(data)->loadEnded();
}

class WebKitGtkWebView final : public WebView {
 public:
  // On the engine thread.
  explicit WebKitGtkWebView(WebKitWebView* view) : state_(std::make_shared<ViewState>()) {
    state_->view = WEBKIT_WEB_VIEW(g_object_ref(view));
    state_->loadChanged = g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), state_.get());
    state_->processTerminated =
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(onProcessTerminated), state_.get());
    const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view));
    if (agent != nullptr && agent[0] != '\0') userAgent_ = agent;
  }

  ~WebKitGtkWebView() override {
    // Queued after every call made before: those still reach the view.
    postToWebEngine([state = state_] {
      g_signal_handler_disconnect(state->view, state->loadChanged);
      g_signal_handler_disconnect(state->view, state->processTerminated);
      state->loadEnded();
      g_object_unref(state->view);
      state->view = nullptr;
    });
  }

  std::optional<std::string> userAgent() const override { return userAgent_; }

  void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) override {
    postToWebEngine([state = state_, html, baseURL] {
      state->loading = true;
      webkit_web_view_load_html(state->view, html.c_str(), baseURL ? baseURL->c_str() : nullptr);
    });
  }

  void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override {
    postToWebEngine([state = state_, script, completion = std::move(completion)]() mutable {
      state->runWhenLoaded([view = state->view, script, completion = std::move(completion)]() mutable {
        auto* pending = new PendingScript{webkit_web_view_evaluate_javascript_finish, std::move(completion)};
        webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, scriptFinished, pending);
      });
    });
  }

  void callAsyncJavaScript(const std::string& functionBody, ScriptCompletion completion) override {
    postToWebEngine([state = state_, functionBody, completion = std::move(completion)]() mutable {
      state->runWhenLoaded([view = state->view, functionBody, completion = std::move(completion)]() mutable {
        auto* pending = new PendingScript{webkit_web_view_call_async_javascript_function_finish, std::move(completion)};
        GVariant* noArguments = g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
        webkit_web_view_call_async_javascript_function(view, functionBody.data(),
                                                       static_cast<gssize>(functionBody.size()), noArguments,
                                                       kDefaultClientWorld, nullptr, nullptr, scriptFinished, pending);
        g_variant_unref(noArguments);
      });
    });
  }

 private:
  std::shared_ptr<ViewState> state_;  // touched on the engine thread only
  std::optional<std::string> userAgent_;
};

class WebKitGtkEngine final : public WebEngine {
 public:
  std::shared_ptr<WebView> makeWebView() override {
    std::shared_ptr<WebView> made;
    runOnWebEngine([&made] {
      auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", ephemeralNetworkSession(), nullptr));
      g_object_ref_sink(view);
      made = wrapWebKitWebView(view);
      g_object_unref(view);
    });
    return made;
  }
};

}  // namespace

std::shared_ptr<WebView> wrapWebKitWebView(WebKitWebView* view) {
  // WebKit has set itself up for the process by its first view: the engine thread must stop at
  // exit before what it registered for the exit runs.
  static const bool stopsFirst = (stopWebEngineFirstAtExit(), true);
  (void)stopsFirst;
  return std::make_shared<WebKitGtkWebView>(view);
}

WebKitNetworkSession* ephemeralNetworkSession() {
  static WebKitNetworkSession* const session = webkit_network_session_new_ephemeral();  // kept for the process
  return session;
}

std::shared_ptr<WebEngine> makeDefaultWebEngine() { return std::make_shared<WebKitGtkEngine>(); }

}  // namespace vornik::platform::webkit
