// The web view: a web engine page in which the platform layer runs scripts. One interface with
// two backends: WebKitGTK 6.0 (when its module is installed and a display is there) and "no web
// view".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/Error.h"
#include "vornik/platform/webkit/ScriptValue.h"

namespace vornik::platform::webkit {

/// Domain of the errors that script calls report.
inline constexpr const char kWebViewErrorDomain[] = "WebViewErrorDomain";

/// Codes of kWebViewErrorDomain.
enum class WebViewErrorCode : std::int64_t {
  Unknown = 1,
  JavaScriptExceptionOccurred = 4,        ///< the script threw, or its promise was rejected
  JavaScriptResultTypeIsUnsupported = 5,  ///< a result that cannot leave the page (a function)
};

/// The outcome of one script: a value, or an error, or neither when the script's result is
/// `undefined`. Never both.
struct ScriptResult {
  std::optional<ScriptValue> value;
  std::optional<Error> error;
};

/// Receives a script's outcome. Called exactly once, on the main dispatcher
/// (platform/dispatch/Dispatcher.h); an exception it raises is reported and dropped there. When
/// the engine has stopped (shutdown(), platform/dispatch/ThreadOwner.h, or the process's exit)
/// before the outcome came, the script is answered with an error (WebViewErrorCode::Unknown) once
/// the engine can no longer run it: a script the engine refused, one queued but not run, one still
/// running in the page. That error, and an outcome the stop keeps from running on the main
/// dispatcher, arrive on the thread that stops (when the stop is over: on the calling thread, or
/// on the engine's thread when the stop gave up waiting for it). In a forked child the call is
/// answered at once, on the calling thread, with an error (Unknown) that says so.
using ScriptCompletion = std::function<void(ScriptResult)>;

/// One page of a web engine. Members may be called from any thread (the platform's callers use
/// the main dispatcher); calls reach the engine in the order they were made, and completions
/// come back on the main dispatcher. Destroying the view does not cancel calls under way: their
/// completions still arrive.
class VORNIK_PLATFORM_EXPORT WebView {
 public:
  virtual ~WebView();

  /// The user agent the engine sends, or nothing when it has none. Does not wait for the engine.
  virtual std::optional<std::string> userAgent() const = 0;

  /// Starts loading `html` as the page; `baseURL` resolves its relative links (nothing: none).
  /// Returns at once.
  virtual void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) = 0;

  /// Evaluates `script` in the page's own (default) world and hands its outcome to `completion`.
  /// A thrown exception is a JavaScriptExceptionOccurred error. An empty `completion` is allowed:
  /// the outcome is dropped.
  virtual void evaluateJavaScript(const std::string& script, ScriptCompletion completion) = 0;

  /// Runs `functionBody` as the body of an asynchronous function, with an empty argument
  /// dictionary, in the main frame, in the default client world (an isolated world shared by all
  /// such calls: it sees the page's document, not the page's script globals). The outcome is the
  /// value the function's promise settles with; a rejection is a JavaScriptExceptionOccurred
  /// error. An empty `completion` is allowed.
  virtual void callAsyncJavaScript(const std::string& functionBody, ScriptCompletion completion) = 0;
};

/// Makes web views.
class VORNIK_PLATFORM_EXPORT WebEngine {
 public:
  virtual ~WebEngine();

  /// A new web view with an empty page, or null when the engine has no web view to give (no
  /// display, no engine). May block the calling thread while the engine starts (the first call
  /// of the process). The build's engine raises IllegalStateException in a forked child, at once:
  /// a child calls exec() before using the libraries. Thread-safe.
  virtual std::shared_ptr<WebView> makeWebView() = 0;
};

/// The engine that never has a web view: makeWebView answers null.
VORNIK_PLATFORM_EXPORT std::shared_ptr<WebEngine> noWebEngine();

/// The build's engine: WebKitGTK 6.0 in the web engine module, a shared object installed beside
/// this library (built when the build has WebKitGTK) and loaded by the first makeWebView, which
/// also starts the one thread of its own on which GTK and WebKit run (their GLib main context).
/// Without the module or a display that call answers null, and so does every later one; a
/// program that never asks for a web view never loads GTK or WebKit. Its pages use one ephemeral
/// network session for the process: nothing is written to disk.
VORNIK_PLATFORM_EXPORT std::shared_ptr<WebEngine> defaultWebEngine();

/// The engine of the process: defaultWebEngine() unless setWebEngine installed another; always
/// defaultWebEngine() in a forked child. Thread-safe.
VORNIK_PLATFORM_EXPORT std::shared_ptr<WebEngine> currentWebEngine();

/// Installs `engine` for the process (tests install noWebEngine() or a fake); null goes back to
/// defaultWebEngine(). Web views already made stay as they are. Raises IllegalStateException in a
/// forked child. Thread-safe.
VORNIK_PLATFORM_EXPORT void setWebEngine(std::shared_ptr<WebEngine> engine);

}  // namespace vornik::platform::webkit
