// The web engine module's engine and pages on WebKitGTK 6.0. Everything here runs on the engine
// thread, except Engine::wakeup and Engine::post.
#include "vornik/platform/webkit/WebKitGtkWebView.h"

#include <webkit/webkit.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace vornik::platform::webkit::module {
namespace {

// Names the isolated world that stands for the platform's default client world.
constexpr const char kDefaultClientWorld[] = "vornik-default-client";

std::string takeText(char* text) {
  std::string copy = text != nullptr ? text : "";
  g_free(text);
  return copy;
}

ScriptOutcome outcome(ScriptOutcome::Kind kind, std::string text = {}, double number = 0) {
  return {kind, number, std::move(text)};
}

// JSC values must not leave the engine thread.
ScriptOutcome outcomeOf(JSCValue* value) {
  using Kind = ScriptOutcome::Kind;
  if (jsc_value_is_undefined(value)) return outcome(Kind::Undefined);
  if (jsc_value_is_null(value)) return outcome(Kind::Null);
  if (jsc_value_is_boolean(value)) return outcome(Kind::Boolean, {}, jsc_value_to_boolean(value) != FALSE ? 1 : 0);
  if (jsc_value_is_number(value)) return outcome(Kind::Number, {}, jsc_value_to_double(value));
  if (jsc_value_is_string(value)) return outcome(Kind::String, takeText(jsc_value_to_string(value)));
  if (!jsc_value_is_function(value) && jsc_value_is_object(value)) {
    if (char* json = jsc_value_to_json(value, 0); json != nullptr) {
      const bool isArray = jsc_value_is_array(value) != FALSE;
      return outcome(isArray ? Kind::Array : Kind::Object, takeText(json));
    }
  }
  return outcome(Kind::Unsupported, "JavaScript execution returned a result of an unsupported type");
}

ScriptOutcome outcomeOf(GError* error) {
  using Kind = ScriptOutcome::Kind;
  std::string message = error != nullptr && error->message != nullptr ? error->message : "JavaScript call failed";
  auto kind = Kind::Failed;
  if (error != nullptr && error->domain == WEBKIT_JAVASCRIPT_ERROR) {
    if (error->code == WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED) kind = Kind::ScriptFailed;
    if (error->code == WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT) kind = Kind::Unsupported;
  }
  return outcome(kind, std::move(message));
}

using Finish = JSCValue* (*)(WebKitWebView*, GAsyncResult*, GError**);

struct PendingScript {
  Finish finish;
  ScriptDone done;
};

void scriptFinished(GObject* source, GAsyncResult* asyncResult, gpointer data) {
  std::unique_ptr<PendingScript> pending(static_cast<PendingScript*>(data));
  GError* error = nullptr;
  JSCValue* value = pending->finish(WEBKIT_WEB_VIEW(source), asyncResult, &error);
  ScriptOutcome result = value != nullptr ? outcomeOf(value) : outcomeOf(error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  if (pending->done) pending->done(std::move(result));
}

// Script calls made while a page that loadHTML asked for is still loading wait for it: run at
// once they would land in the document that the load is replacing, and a script still awaiting
// something there would be dropped with it. Held by the view's signal handlers too.
struct ViewState {
  WebKitWebView* view = nullptr;
  bool loading = false;
  std::deque<std::function<void()>> waiting;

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

class WebKitGtkView final : public View {
 public:
  explicit WebKitGtkView(WebKitWebView* view) : state_(std::make_unique<ViewState>()) {
    state_->view = WEBKIT_WEB_VIEW(g_object_ref(view));
    loadChanged_ = g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), state_.get());
    processTerminated_ = g_signal_connect(view, "web-process-terminated", G_CALLBACK(onProcessTerminated), state_.get());
    const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view));
    if (agent != nullptr && agent[0] != '\0') userAgent_ = agent;
  }

  ~WebKitGtkView() override {
    g_signal_handler_disconnect(state_->view, loadChanged_);
    g_signal_handler_disconnect(state_->view, processTerminated_);
    state_->loadEnded();
    g_object_unref(state_->view);
  }

  std::optional<std::string> userAgent() const override { return userAgent_; }

  void loadHTML(const std::string& html, const std::optional<std::string>& baseURL) override {
    state_->loading = true;
    webkit_web_view_load_html(state_->view, html.c_str(), baseURL ? baseURL->c_str() : nullptr);
  }

  void evaluate(const std::string& script, ScriptDone done) override {
    state_->runWhenLoaded([view = state_->view, script, done = std::move(done)]() mutable {
      auto* pending = new PendingScript{webkit_web_view_evaluate_javascript_finish, std::move(done)};
      webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, scriptFinished, pending);
    });
  }

  void callAsync(const std::string& functionBody, ScriptDone done) override {
    state_->runWhenLoaded([view = state_->view, functionBody, done = std::move(done)]() mutable {
      auto* pending = new PendingScript{webkit_web_view_call_async_javascript_function_finish, std::move(done)};
      GVariant* noArguments = g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
      webkit_web_view_call_async_javascript_function(view, functionBody.data(),
                                                     static_cast<gssize>(functionBody.size()), noArguments,
                                                     kDefaultClientWorld, nullptr, nullptr, scriptFinished, pending);
      g_variant_unref(noArguments);
    });
  }

 private:
  std::unique_ptr<ViewState> state_;
  gulong loadChanged_ = 0;
  gulong processTerminated_ = 0;
  std::optional<std::string> userAgent_;
};

struct PostedCall {
  void (*run)(void*);
  void* context;
};

gboolean runPosted(gpointer data) {
  const auto* call = static_cast<const PostedCall*>(data);
  call->run(call->context);
  return G_SOURCE_REMOVE;
}

void deletePosted(gpointer data) { delete static_cast<PostedCall*>(data); }

class WebKitGtkEngine final : public Engine {
 public:
  bool open() override {
    // GTK would otherwise switch the whole process to the user's locale, changing how every
    // other part of the process formats and parses numbers.
    gtk_disable_setlocale();
    if (gtk_init_check() == FALSE) return false;
    // WebKit drops its default web context in an exit handler, on the exiting thread. Were that the
    // last reference (every view of ours gone), the context would be finalised off this thread,
    // which WebKit refuses by aborting: this reference keeps it for the life of the process.
    g_object_ref(webkit_web_context_get_default());
    return true;
  }

  void iterate() override { g_main_context_iteration(nullptr, TRUE); }

  void wakeup() override { g_main_context_wakeup(nullptr); }

  void post(void (*run)(void*), void* context) override {
    // An idle source of default priority: sources of one priority run in the order they were added.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runPosted, new PostedCall{run, context}, deletePosted);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
  }

  std::unique_ptr<View> makeView() override {
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", ephemeralNetworkSession(), nullptr));
    g_object_ref_sink(view);
    auto made = wrapWebKitWebView(view);
    g_object_unref(view);
    return made;
  }

  OpenedWindow openWindow(WindowRequest request) override { return openBrowserWindow(std::move(request)); }
};

}  // namespace

std::unique_ptr<View> wrapWebKitWebView(WebKitWebView* view) { return std::make_unique<WebKitGtkView>(view); }

WebKitNetworkSession* ephemeralNetworkSession() {
  static WebKitNetworkSession* const session = webkit_network_session_new_ephemeral();  // kept for the process
  return session;
}

}  // namespace vornik::platform::webkit::module

extern "C" __attribute__((visibility("default"))) vornik::platform::webkit::module::Engine* vornikWebEngineModule(
    int interfaceVersion) {
  using vornik::platform::webkit::module::WebKitGtkEngine;
  if (interfaceVersion != vornik::platform::webkit::module::kInterfaceVersion) return nullptr;
  static WebKitGtkEngine engine;  // trivially destructible: nothing runs at exit
  return &engine;
}
