// The build's browser of web authentication sessions: a window of the web engine module, opened
// and driven on the web engine's thread. Without the module or a display it opens nothing.
#include <memory>
#include <string>
#include <utility>

#include "vornik/platform/authservices/WebAuthenticationSession.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/platform/webkit/ModuleWebView.h"
#include "vornik/platform/webkit/WebEngineThread.h"

namespace vornik::platform::authservices {
namespace {

namespace module = webkit::module;

// The module's window, owned on the engine thread; left undestroyed once the engine has stopped.
struct WindowHolder {
  // Empty after the destructor below has released it to the engine, or after the reset that
  // ModuleBrowserWindow's destructor posts.
  std::unique_ptr<module::Window> window;

  ~WindowHolder() {
    // release() empties the pointer before the member is destroyed, so the unique_ptr's own
    // destructor then frees nothing.
    if (webkit::webEngineStopping()) webkit::keepUndestroyed(window.release());
  }
};

class ModuleBrowserWindow final : public WebAuthenticationBrowser {
 public:
  ModuleBrowserWindow(std::shared_ptr<WindowHolder> holder, std::shared_ptr<webkit::WebView> webView)
      : holder_(std::move(holder)), webView_(std::move(webView)) {}

  // The holder is moved into the posted task, so the window is reset on the engine thread rather
  // than on whichever thread drops this browser.
  ~ModuleBrowserWindow() override { webkit::postToWebEngine([holder = std::move(holder_)] { holder->window.reset(); }); }

  void close() override {
    // Posted rather than run here because the window is touched only on the engine thread; the
    // captured copy of holder_ keeps the window alive until the task has run, even if this browser
    // is destroyed first.
    webkit::postToWebEngine([holder = holder_] { holder->window->close(); });
  }

  std::shared_ptr<webkit::WebView> webView() const override { return webView_; }

 private:
  std::shared_ptr<WindowHolder> holder_;
  std::shared_ptr<webkit::WebView> webView_;
};

class ModuleBrowserBackend final : public WebAuthenticationBackend {
 public:
  std::shared_ptr<WebAuthenticationBrowser> open(const WebAuthenticationRequest& request, Finish finish,
                                                 LoadObserver observer) override {
    // With no engine, or when the website data folder cannot be made private, open returns null
    // and no window is made.
    if (!webkit::webEngineAvailable()) return nullptr;
    const auto websiteData = applicationContainer() / "Library" / "WebKit" / "WebsiteData";
    if (!detail::createPrivateFolders(websiteData)) return nullptr;
    module::WindowRequest window;
    window.url = request.url;
    window.callbackScheme = request.callbackURLScheme;
    window.websiteDataFolder = websiteData.string();
    // A callable rather than a value, so the HTTP engine's extra CA file is looked up whenever the
    // module asks, not once at open.
    window.extraCaFile = [] {
      const auto file = net::HttpEngine::shared().extraCaFile();
      return file ? std::optional<std::string>(file->string()) : std::nullopt;
    };
    // A callback URL finishes with that URL and no error; no URL finishes with CanceledLogin. An
    // empty finish makes the outcome go nowhere.
    window.finish = [finish = std::move(finish)](std::optional<std::string> callbackURL) {
      if (!finish) return;
      if (callbackURL) {
        finish(std::move(callbackURL), std::nullopt);
      } else {
        finish(std::nullopt, webAuthenticationSessionError(WebAuthenticationSessionErrorCode::CanceledLogin));
      }
    };
    if (observer) {
      window.observe = [observer = std::move(observer)](const std::string& url,
                                                        std::optional<module::LoadFailure> failure) {
        std::optional<Error> error;
        if (failure) {
          error = Error(failure->domain, failure->code, {{kLocalizedDescriptionKey, failure->description}});
        }
        // The load failure becomes an Error on the calling thread, and the observer then runs on
        // the main dispatcher with its own copies of url and error.
        dispatch::mainDispatcher().post([observer, url, error = std::move(error)] { observer(url, error); });
      };
    }
    std::shared_ptr<WebAuthenticationBrowser> browser;
    // browser is captured by reference and filled on the engine thread; its value is returned only
    // when runOnWebEngine reports that the task ran, otherwise null.
    const bool ran = webkit::runOnWebEngine([&] {
      auto opened = webkit::webEngineModule().openWindow(std::move(window));
      auto holder = std::make_shared<WindowHolder>();
      holder->window = std::move(opened.window);
      browser = std::make_shared<ModuleBrowserWindow>(std::move(holder), webkit::wrapModuleView(std::move(opened.view)));
    });
    return ran ? browser : nullptr;
  }
};

}  // namespace

std::shared_ptr<WebAuthenticationBackend> makeBrowserWindowBackend() { return std::make_shared<ModuleBrowserBackend>(); }

}  // namespace vornik::platform::authservices
