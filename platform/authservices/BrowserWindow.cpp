// The browser of web authentication sessions on WebKitGTK: a top-level window of its own with
// one web view, made and used on the web engine's thread only.
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <utility>

#include "vornik/platform/authservices/WebAuthenticationSession.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/platform/webkit/WebEngineThread.h"
#include "vornik/platform/webkit/WebKitGtkWebView.h"

namespace vornik::platform::authservices {
namespace {

using webkit::postToWebEngine;

// Everything of one window; touched on the engine thread only, except the members set before
// the window was shown and never changed.
struct WindowState {
  std::string callbackScheme;
  WebAuthenticationBackend::Finish finish;
  WebAuthenticationBackend::LoadObserver observer;
  GtkWindow* window = nullptr;  // null once destroyed
  WebKitWebView* view = nullptr;
  bool finished = false;
  bool loadFailed = false;  // the current main-frame load failed (its failure was reported)
  int certificateRetries = 0;

  void end(std::optional<std::string> callbackURL, std::optional<Error> error) {
    if (finished) return;
    finished = true;
    auto done = std::move(finish);
    finish = nullptr;
    if (done) done(std::move(callbackURL), std::move(error));
  }

  void destroyWindow() {
    if (window == nullptr) return;
    GtkWindow* closing = window;
    window = nullptr;
    gtk_window_destroy(closing);
  }

  void observe(const std::string& url, std::optional<Error> failure) {
    if (!observer) return;
    dispatch::mainDispatcher().post(
        [observer = observer, url, failure = std::move(failure)] { observer(url, failure); });
  }
};

using StateRef = std::shared_ptr<WindowState>;

StateRef& stateOf(gpointer data) { return *static_cast<StateRef*>(data); }

void dropState(gpointer data, GClosure*) { delete static_cast<StateRef*>(data); }

template <typename Callback>
void connect(gpointer instance, const char* signal, Callback callback, const StateRef& state) {
  g_signal_connect_data(instance, signal, G_CALLBACK(callback), new StateRef(state), dropState, GConnectFlags(0));
}

bool isCallback(const WindowState& state, const char* uri) {
  if (uri == nullptr || state.callbackScheme.empty()) return false;
  const char* scheme = g_uri_peek_scheme(uri);  // lower case, interned
  return scheme != nullptr && state.callbackScheme == scheme;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto& state = *stateOf(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!isCallback(state, uri)) return FALSE;
  // The callback URL is for the application, not for the page: it is never loaded.
  webkit_policy_decision_ignore(decision);
  state.end(std::string(uri), std::nullopt);
  state.destroyWindow();
  return TRUE;
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& state = *stateOf(data);
  if (event == WEBKIT_LOAD_STARTED) state.loadFailed = false;
  // A failed load also finishes, and so does one that a newer load replaced: neither is a page.
  if (event != WEBKIT_LOAD_FINISHED || state.loadFailed || webkit_web_view_is_loading(view)) return;
  const char* uri = webkit_web_view_get_uri(view);
  state.observe(uri != nullptr ? uri : "", std::nullopt);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingURI, GError* error, gpointer data) {
  auto& state = *stateOf(data);
  // A navigation this window stopped (the callback) is no failure of the page.
  if (state.finished || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  state.loadFailed = true;
  const std::string description = error != nullptr && error->message != nullptr ? error->message : "The load failed";
  state.observe(failingURI != nullptr ? failingURI : "",
                Error(error != nullptr ? g_quark_to_string(error->domain) : "WebKitNetworkError",
                      error != nullptr ? error->code : 0, {{kLocalizedDescriptionKey, description}}));
  return FALSE;  // the page shows WebKit's error page, as a browser does
}

// Trusts a server certificate that the HTTP engine's extra CA file vouches for, as every other
// connection of the process does; anything else keeps WebKit's refusal.
gboolean onTlsErrors(WebKitWebView* view, gchar* failingURI, GTlsCertificate* certificate, GTlsCertificateFlags,
                     gpointer data) {
  auto& state = *stateOf(data);
  state.loadFailed = true;
  const auto caFile = net::HttpEngine::shared().extraCaFile();
  if (!caFile || failingURI == nullptr || state.certificateRetries >= 3) return FALSE;
  GUri* uri = g_uri_parse(failingURI, G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return FALSE;
  const std::string host = g_uri_get_host(uri) != nullptr ? g_uri_get_host(uri) : "";
  const int port = g_uri_get_port(uri);
  g_uri_unref(uri);
  GList* authorities = g_tls_certificate_list_new_from_file(caFile->c_str(), nullptr);
  GSocketConnectable* identity = g_network_address_new(host.c_str(), static_cast<guint16>(port > 0 ? port : 443));
  bool trusted = false;
  for (GList* item = authorities; item != nullptr && !trusted; item = item->next) {
    trusted = g_tls_certificate_verify(certificate, identity, G_TLS_CERTIFICATE(item->data)) == 0;
  }
  g_object_unref(identity);
  g_list_free_full(authorities, g_object_unref);
  if (!trusted) return FALSE;
  ++state.certificateRetries;
  webkit_network_session_allow_tls_certificate_for_host(webkit::ephemeralNetworkSession(), certificate, host.c_str());
  webkit_web_view_load_uri(view, failingURI);
  return TRUE;
}

gboolean onCloseRequest(GtkWindow*, gpointer data) {
  auto& state = *stateOf(data);
  state.window = nullptr;  // GTK destroys it after this handler
  state.end(std::nullopt, webAuthenticationSessionError(WebAuthenticationSessionErrorCode::CanceledLogin));
  return FALSE;
}

class BrowserWindow final : public WebAuthenticationBrowser {
 public:
  // The web view is held here, not in the state: the view's signal handlers hold the state.
  BrowserWindow(StateRef state, std::shared_ptr<webkit::WebView> webView)
      : state_(std::move(state)), webView_(std::move(webView)) {}

  void close() override {
    postToWebEngine([state = state_] {
      // Closed as the user closes it: "close-request" ends the session.
      if (state->window != nullptr) gtk_window_close(state->window);
    });
  }

  std::shared_ptr<webkit::WebView> webView() const override { return webView_; }

 private:
  StateRef state_;
  std::shared_ptr<webkit::WebView> webView_;
};

class BrowserWindowBackend final : public WebAuthenticationBackend {
 public:
  std::shared_ptr<WebAuthenticationBrowser> open(const WebAuthenticationRequest& request, Finish finish,
                                                 LoadObserver observer) override {
    auto state = std::make_shared<WindowState>();
    state->callbackScheme = request.callbackURLScheme;
    state->finish = std::move(finish);
    state->observer = std::move(observer);
    std::shared_ptr<WebAuthenticationBrowser> browser;
    const bool ran = webkit::runOnWebEngine([&] {
      auto* view = WEBKIT_WEB_VIEW(
          g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", webkit::ephemeralNetworkSession(), nullptr));
      GtkWindow* window = GTK_WINDOW(gtk_window_new());
      gtk_window_set_title(window, "Sign in");
      gtk_window_set_default_size(window, 480, 640);
      gtk_window_set_child(window, GTK_WIDGET(view));
      state->window = window;
      state->view = view;
      connect(view, "decide-policy", onDecidePolicy, state);
      connect(view, "load-changed", onLoadChanged, state);
      connect(view, "load-failed", onLoadFailed, state);
      connect(view, "load-failed-with-tls-errors", onTlsErrors, state);
      connect(window, "close-request", onCloseRequest, state);
      gtk_window_present(window);
      webkit_web_view_load_uri(view, request.url.c_str());
      browser = std::make_shared<BrowserWindow>(state, webkit::wrapWebKitWebView(view));
    });
    return ran ? browser : nullptr;
  }
};

}  // namespace

std::shared_ptr<WebAuthenticationBackend> makeBrowserWindowBackend() { return std::make_shared<BrowserWindowBackend>(); }

}  // namespace vornik::platform::authservices
