/*
 * Web authentication sessions are checked at creation: the URL must be web, and the callback
 * scheme valid. On start() the session asks its provider for a window and opens a browser through
 * the current backend. That backend is the one set for the process, or else a lazily made default.
 * The browser, cancel() and a racing start() all converge on finish(), which the finished_ flag
 * lets run once. finish() closes the browser, drops the provider and posts the handler to the main
 * dispatcher. The mutex guards the handler, provider and browser, and three atomics order start,
 * cancel and finish across threads.
 */
#include "vornik/platform/authservices/WebAuthenticationSession.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/dispatch/DroppedFailures.h"
#include "vornik/platform/foundation/URLComponents.h"
#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/foundation/ProcessSetting.h"

namespace vornik::platform::authservices {
namespace {

// Never destroyed, so the setting stays usable during process exit; it is built on first use.
ProcessSetting<std::shared_ptr<WebAuthenticationBackend>>& webAuthenticationBackendSetting() {
  static NoDestructor<ProcessSetting<std::shared_ptr<WebAuthenticationBackend>>> setting;
  return *setting;
}

// Lower-cases ASCII letters only (for example 'H', 72, becomes 'h', 104), whatever the locale;
// other bytes, UTF-8 included, are kept.
std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

// Parses the text with a ':' appended and accepts it only if the whole text came back as the
// scheme. For example, "myapp" passes, while "a:b" parses with scheme "a" and is refused.
bool isScheme(const std::string& text) {
  const auto parsed = URLComponents::parse(text + ":");
  return parsed && parsed->scheme() == text;
}

// The scheme must be http or https in any case, such as "HTTPS", and the host must be present and
// non-empty.
bool isWebURL(const std::string& text) {
  const auto parsed = URLComponents::parse(text);
  if (!parsed || !parsed->scheme() || !parsed->host() || parsed->host()->empty()) return false;
  const auto scheme = lowerCase(*parsed->scheme());
  return scheme == "http" || scheme == "https";
}

}  // namespace

// Defined with the browser window of the web engine module.
std::shared_ptr<WebAuthenticationBackend> makeBrowserWindowBackend();

WebAuthenticationPresentationContextProviding::~WebAuthenticationPresentationContextProviding() = default;
WebAuthenticationBrowser::~WebAuthenticationBrowser() = default;
WebAuthenticationBackend::~WebAuthenticationBackend() = default;

// Made on the first call and kept for the life of the process.
std::shared_ptr<WebAuthenticationBackend> defaultWebAuthenticationBackend() {
  static const NoDestructor<std::shared_ptr<WebAuthenticationBackend>> backend(makeBrowserWindowBackend());
  return *backend;
}

std::shared_ptr<WebAuthenticationBackend> currentWebAuthenticationBackend() {
  auto backend = webAuthenticationBackendSetting().get();
  // An unset or null setting falls back to the default.
  return backend ? backend : defaultWebAuthenticationBackend();
}

void setWebAuthenticationBackend(std::shared_ptr<WebAuthenticationBackend> backend) {
  webAuthenticationBackendSetting().set(std::move(backend));
}

Error webAuthenticationSessionError(WebAuthenticationSessionErrorCode code) {
  return Error(kWebAuthenticationSessionErrorDomain, static_cast<std::int64_t>(code));
}

std::shared_ptr<WebAuthenticationSession> WebAuthenticationSession::create(
    const std::string& url, const std::optional<std::string>& callbackURLScheme,
    WebAuthenticationSessionCompletionHandler completionHandler) {
  if (!isWebURL(url)) return nullptr;
  if (callbackURLScheme && !isScheme(*callbackURLScheme)) return nullptr;
  return std::shared_ptr<WebAuthenticationSession>(
      new WebAuthenticationSession(url, callbackURLScheme, std::move(completionHandler)));
}

WebAuthenticationSession::WebAuthenticationSession(std::string url, std::optional<std::string> callbackURLScheme,
                                                   WebAuthenticationSessionCompletionHandler completionHandler)
    : url_(std::move(url)),
      callbackURLScheme_(std::move(callbackURLScheme)),
      completionHandler_(std::move(completionHandler)) {}

void WebAuthenticationSession::setPresentationContextProvider(
    std::shared_ptr<WebAuthenticationPresentationContextProviding> provider) {
  const std::lock_guard lock(mutex_);
  provider_ = std::move(provider);
}

bool WebAuthenticationSession::start() {
  // A cancel() before start() makes this fail without marking the session started. Otherwise
  // exchange() lets only the first start() go on.
  if (cancelled_.load() || started_.exchange(true)) return false;
  std::shared_ptr<WebAuthenticationPresentationContextProviding> provider;
  {
    const std::lock_guard lock(mutex_);
    // Copied under the lock but called outside it, so a provider that calls
    // setPresentationContextProvider on this session does not deadlock on the non-recursive mutex.
    provider = provider_;
  }
  if (!provider) return false;
  PresentationAnchor anchor;
  try {
    anchor = provider->presentationAnchorForWebAuthenticationSession(*this);
  } catch (...) {
    reportDroppedFailure("a presentation context provider", std::current_exception());
  }
  if (!anchor) return false;
  WebAuthenticationRequest request{url_, lowerCase(callbackURLScheme_.value_or("")), std::move(anchor)};
  // The browser holds the session (and so its handler) until it finishes.
  auto finish = [self = shared_from_this()](std::optional<std::string> callbackURL, std::optional<Error> error) {
    self->finish(std::move(callbackURL), std::move(error));
  };
  auto browser = currentWebAuthenticationBackend()->open(request, std::move(finish), nullptr);
  // By the backend contract, finish is never called when no browser is returned, so the handler
  // never runs.
  if (!browser) return false;
  bool closeNow = false;
  {
    const std::lock_guard lock(mutex_);
    // Checked under the same lock that finish() uses to take browser_. Either finish() finds the
    // browser stored and closes it, or this path sees finished_ and closes it here.
    if (!finished_.load()) {
      browser_ = browser;
    } else {
      closeNow = true;
    }
  }
  // A cancel() that ran while the browser opened found nothing to close.
  if (closeNow || cancelled_.load()) browser->close();
  return true;
}

void WebAuthenticationSession::cancel() {
  cancelled_.store(true);
  // Before start() only the flag is set, and start() then refuses. After start(), finish() reports
  // CanceledLogin unless an outcome came first.
  if (!started_.load()) return;
  finish(std::nullopt, webAuthenticationSessionError(WebAuthenticationSessionErrorCode::CanceledLogin));
}

void WebAuthenticationSession::finish(std::optional<std::string> callbackURL, std::optional<Error> error) {
  // The exchange admits one caller among the browser's finish and cancel(); later calls return
  // without effect.
  if (finished_.exchange(true)) return;
  WebAuthenticationSessionCompletionHandler handler;
  std::shared_ptr<WebAuthenticationBrowser> browser;
  {
    const std::lock_guard lock(mutex_);
    // Handler, browser and provider are taken out under the lock. The browser is closed outside
    // it, so a close that calls finish again returns at the flag check without waiting on the
    // lock.
    handler = std::move(completionHandler_);
    browser = std::move(browser_);
    provider_.reset();
  }
  if (browser) browser->close();
  // Empty only when the handler given to create() was empty.
  if (!handler) return;
  // Dropped by the stop, the outcome becomes a cancellation, delivered on the stopping thread.
  auto shared = std::make_shared<WebAuthenticationSessionCompletionHandler>(std::move(handler));
  auto deliver = [shared](std::optional<std::string> url, std::optional<Error> failure) {
    // An exception from the handler is reported and dropped, not let out onto the dispatcher.
    try {
      (*shared)(std::move(url), std::move(failure));
    } catch (...) {
      reportDroppedFailure("a web authentication session's completion handler", std::current_exception());
    }
  };
  dispatch::postCompletion(
      dispatch::mainDispatcher(),
      [deliver, callbackURL = std::move(callbackURL), error = std::move(error)]() mutable {
        deliver(std::move(callbackURL), std::move(error));
      },
      [deliver] { deliver(std::nullopt, webAuthenticationSessionError(WebAuthenticationSessionErrorCode::CanceledLogin)); });
}

}  // namespace vornik::platform::authservices
