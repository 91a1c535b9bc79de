// Inside the web engine module: the browser of web authentication sessions on WebKitGTK, a
// top-level window of its own with one web view, made and used on the engine thread only. Its
// pages keep their website data in a folder that every browser window of the process shares and
// that outlives the process, as a browser keeps the sign-in at an identity provider.
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <utility>

#include "vornik/platform/webkit/WebKitGtkWebView.h"

namespace vornik::platform::webkit::module {
namespace {

// Everything of one window, touched on the engine thread only.
struct WindowState {
  WindowRequest request;
  GtkWindow* window = nullptr;  // null once destroyed
  bool finished = false;
  bool loadFailed = false;  // the current main-frame load failed (its failure was reported)
  int certificateRetries = 0;

  void end(std::optional<std::string> callbackURL) {
    if (finished) return;
    finished = true;
    auto done = std::move(request.finish);
    request.finish = nullptr;
    if (done) done(std::move(callbackURL));
  }

  void destroyWindow() {
    if (window == nullptr) return;
    GtkWindow* closing = window;
    window = nullptr;
    gtk_window_destroy(closing);
  }

  void observe(const std::string& url, std::optional<LoadFailure> failure) {
    if (request.observe) request.observe(url, std::move(failure));
  }
};

using StateRef = std::shared_ptr<WindowState>;

StateRef& stateOf(gpointer data) { return *static_cast<StateRef*>(data); }

void dropState(gpointer data, GClosure*) { delete static_cast<StateRef*>(data); }

template <typename Callback>
void connect(gpointer instance, const char* signal, Callback callback, const StateRef& state) {
  g_signal_connect_data(instance, signal, G_CALLBACK(callback), new StateRef(state), dropState, GConnectFlags(0));
}

// The session of every browser window: website data kept in the folder the first window names.
WebKitNetworkSession* persistentNetworkSession(const std::string& folder) {
  static WebKitNetworkSession* const session = [&folder] {
    const std::string cache = folder + "/Caches";
    WebKitNetworkSession* made = webkit_network_session_new(folder.c_str(), cache.c_str());
    const std::string cookies = folder + "/Cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(made), cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return made;
  }();  // kept for the process
  return session;
}

bool isCallback(const WindowState& state, const char* uri) {
  if (uri == nullptr || state.request.callbackScheme.empty()) return false;
  const char* scheme = g_uri_peek_scheme(uri);  // lower case, interned
  return scheme != nullptr && state.request.callbackScheme == scheme;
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
  state.end(std::string(uri));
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
  LoadFailure failure;
  failure.domain = error != nullptr ? g_quark_to_string(error->domain) : "WebKitNetworkError";
  failure.code = error != nullptr ? error->code : 0;
  failure.description = error != nullptr && error->message != nullptr ? error->message : "The load failed";
  state.observe(failingURI != nullptr ? failingURI : "", std::move(failure));
  return FALSE;  // the page shows WebKit's error page, as a browser does
}

// Trusts a server certificate that the extra CA file vouches for, as every other connection of
// the process does; anything else keeps WebKit's refusal.
gboolean onTlsErrors(WebKitWebView* view, gchar* failingURI, GTlsCertificate* certificate, GTlsCertificateFlags,
                     gpointer data) {
  auto& state = *stateOf(data);
  state.loadFailed = true;
  const auto caFile = state.request.extraCaFile ? state.request.extraCaFile() : std::nullopt;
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
  webkit_network_session_allow_tls_certificate_for_host(webkit_web_view_get_network_session(view), certificate,
                                                        host.c_str());
  webkit_web_view_load_uri(view, failingURI);
  return TRUE;
}

gboolean onCloseRequest(GtkWindow*, gpointer data) {
  auto& state = *stateOf(data);
  state.window = nullptr;  // GTK destroys it after this handler
  state.end(std::nullopt);
  return FALSE;
}

class BrowserWindow final : public Window {
 public:
  explicit BrowserWindow(StateRef state) : state_(std::move(state)) {}

  // Closed as the user closes it: "close-request" ends the session.
  void close() override {
    if (state_->window != nullptr) gtk_window_close(state_->window);
  }

 private:
  StateRef state_;
};

}  // namespace

OpenedWindow openBrowserWindow(WindowRequest request) {
  auto state = std::make_shared<WindowState>();
  state->request = std::move(request);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session",
                                            persistentNetworkSession(state->request.websiteDataFolder), nullptr));
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, "Sign in");
  gtk_window_set_default_size(window, 480, 640);
  gtk_window_set_child(window, GTK_WIDGET(view));
  state->window = window;
  connect(view, "decide-policy", onDecidePolicy, state);
  connect(view, "load-changed", onLoadChanged, state);
  connect(view, "load-failed", onLoadFailed, state);
  connect(view, "load-failed-with-tls-errors", onTlsErrors, state);
  connect(window, "close-request", onCloseRequest, state);
  gtk_window_present(window);
  webkit_web_view_load_uri(view, state->request.url.c_str());
  return {std::make_unique<BrowserWindow>(state), wrapWebKitWebView(view)};
}

}  // namespace vornik::platform::webkit::module
