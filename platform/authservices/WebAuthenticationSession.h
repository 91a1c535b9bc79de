// The web authentication session: a browser of its own in which the user signs in with a web
// service, which ends the session by redirecting to the application's callback URL scheme.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vornik/platform/Export.h"
#include "vornik/platform/authservices/PresentationAnchor.h"
#include "vornik/platform/foundation/Error.h"

namespace vornik::platform::webkit {
class WebView;
}

namespace vornik::platform::authservices {

/// Domain of the errors that a session completes with.
inline constexpr const char kWebAuthenticationSessionErrorDomain[] =
    "vornik.platform.authservices.WebAuthenticationSessionError";

/// Codes of kWebAuthenticationSessionErrorDomain.
enum class WebAuthenticationSessionErrorCode : std::int64_t {
  CanceledLogin = 1,  ///< the user closed the browser, or the session was cancelled
  PresentationContextNotProvided = 2,
  PresentationContextInvalid = 3,
};

class WebAuthenticationSession;

/// Tells a session over which window to open its browser.
class VORNIK_PLATFORM_EXPORT WebAuthenticationPresentationContextProviding {
 public:
  virtual ~WebAuthenticationPresentationContextProviding();
  /// Asked once, inside start(), on the thread that called it.
  virtual PresentationAnchor presentationAnchorForWebAuthenticationSession(WebAuthenticationSession& session) = 0;
};

/// Receives a session's outcome: the callback URL the browser was sent to, or an error
/// (kWebAuthenticationSessionErrorDomain); exactly one of the two is present.
using WebAuthenticationSessionCompletionHandler =
    std::function<void(std::optional<std::string> callbackURL, std::optional<Error> error)>;

/// What a browser backend is asked to open.
struct VORNIK_PLATFORM_EXPORT WebAuthenticationRequest {
  /// An absolute http or https URL.
  std::string url;
  /// Lower case; the first navigation to a URL of this scheme ends the session and is not loaded.
  std::string callbackURLScheme;
  /// The window the browser belongs to (its parent); never null.
  PresentationAnchor anchor;
};

/// An open browser of a session.
class VORNIK_PLATFORM_EXPORT WebAuthenticationBrowser {
 public:
  virtual ~WebAuthenticationBrowser();
  /// Closes the browser as the user does: the session completes with CanceledLogin unless it has
  /// completed already. Any thread; returns at once.
  virtual void close() = 0;
  /// The page of the browser, through which tests act as the user; null for browsers without one.
  virtual std::shared_ptr<webkit::WebView> webView() const = 0;
};

/// Opens browsers for sessions.
class VORNIK_PLATFORM_EXPORT WebAuthenticationBackend {
 public:
  /// A main-frame load of a browser ended: `failure` is absent when the page loaded.
  using LoadObserver = std::function<void(const std::string& url, const std::optional<Error>& failure)>;
  /// Ends a session: called at most once, from any thread, with a callback URL or an error.
  using Finish = std::function<void(std::optional<std::string> callbackURL, std::optional<Error> error)>;

  virtual ~WebAuthenticationBackend();
  /// Opens a browser on `request.url` and returns at once, or answers null when no browser can be
  /// opened (then `finish` is never called). `observer` (may be empty) hears of every main-frame
  /// load, on the main dispatcher (loads that end once shutdown() has begun go unheard: they are
  /// no outcome). Must not raise.
  virtual std::shared_ptr<WebAuthenticationBrowser> open(const WebAuthenticationRequest& request, Finish finish,
                                                         LoadObserver observer) = 0;
};

/// The build's backend: a browser window of its own on WebKitGTK 6.0, in the web engine module
/// (loaded on the first window; the window runs on the web engine's thread). Every browser window
/// of the process keeps its website data (cookies, storage) in
/// `<application container>/Library/WebKit/WebsiteData` (created private to the user; the first
/// window's container holds for the process), so that a sign-in at the identity provider
/// outlives the process, and trusts, in addition to the system's authorities, the extra CA file
/// of the HTTP engine. Without the module, a display or that folder it opens nothing.
VORNIK_PLATFORM_EXPORT std::shared_ptr<WebAuthenticationBackend> defaultWebAuthenticationBackend();
/// The backend of the process: the default unless replaced. Thread-safe.
VORNIK_PLATFORM_EXPORT std::shared_ptr<WebAuthenticationBackend> currentWebAuthenticationBackend();
/// Replaces the backend of the process; null goes back to the default. Sessions already started
/// keep theirs. Thread-safe.
VORNIK_PLATFORM_EXPORT void setWebAuthenticationBackend(std::shared_ptr<WebAuthenticationBackend> backend);

/// One sign-in in a browser of its own. Held by `std::shared_ptr`; a started session keeps itself
/// alive until it completes. All members are thread-safe.
class VORNIK_PLATFORM_EXPORT WebAuthenticationSession final
    : public std::enable_shared_from_this<WebAuthenticationSession> {
 public:
  /// A session for `url`, or null when `url` is not an absolute http or https URL, or when
  /// `callbackURLScheme` is present but not a URL scheme (a letter, then letters, digits, '+', '-'
  /// or '.'). The completion handler runs exactly once after a successful start(), on the main
  /// dispatcher (platform/dispatch/Dispatcher.h); an exception it raises is reported and dropped.
  /// When shutdown() (platform/dispatch/ThreadOwner.h) keeps it from running there, it runs with
  /// CanceledLogin instead, on the thread that stops (at once on the finishing thread once the stop
  /// is done).
  static std::shared_ptr<WebAuthenticationSession> create(const std::string& url,
                                                          const std::optional<std::string>& callbackURLScheme,
                                                          WebAuthenticationSessionCompletionHandler completionHandler);

  /// Held strongly until the session completes; null: none.
  void setPresentationContextProvider(std::shared_ptr<WebAuthenticationPresentationContextProviding> provider);

  /// Opens the browser and returns at once. Answers false, and the completion handler is never
  /// called, when the session was started before, when no presentation-context provider is set or
  /// it answers no window (or raises), or when the backend opens no browser (no display). Without
  /// a callback scheme the session ends only by cancellation.
  bool start();

  /// Closes the browser: the completion handler receives CanceledLogin, unless the session has
  /// completed already. Before start() it makes a later start() answer false.
  void cancel();

 private:
  WebAuthenticationSession(std::string url, std::optional<std::string> callbackURLScheme,
                           WebAuthenticationSessionCompletionHandler completionHandler);
  void finish(std::optional<std::string> callbackURL, std::optional<Error> error);

  const std::string url_;
  const std::optional<std::string> callbackURLScheme_;
  std::mutex mutex_;
  WebAuthenticationSessionCompletionHandler completionHandler_;
  std::shared_ptr<WebAuthenticationPresentationContextProviding> provider_;
  std::shared_ptr<WebAuthenticationBrowser> browser_;
  std::atomic<bool> started_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
};

/// The error a session completes with for `code`.
VORNIK_PLATFORM_EXPORT Error webAuthenticationSessionError(WebAuthenticationSessionErrorCode code);

}  // namespace vornik::platform::authservices
