// Built when WebKitGTK is not: there is no browser, and sessions cannot start.
#include "vornik/platform/authservices/WebAuthenticationSession.h"

namespace vornik::platform::authservices {
namespace {

class NoBrowserBackend final : public WebAuthenticationBackend {
 public:
  std::shared_ptr<WebAuthenticationBrowser> open(const WebAuthenticationRequest&, Finish, LoadObserver) override {
    return nullptr;
  }
};

}  // namespace

std::shared_ptr<WebAuthenticationBackend> makeBrowserWindowBackend() { return std::make_shared<NoBrowserBackend>(); }

}  // namespace vornik::platform::authservices
