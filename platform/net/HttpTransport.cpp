/*
 * Supplies the default transport, which forwards each request to the shared HttpEngine.
 */
#include "vornik/platform/net/HttpTransport.h"

#include <utility>

#include "vornik/platform/net/HttpEngine.h"

namespace vornik::platform::net {
namespace {

class EngineTransport final : public HttpTransport {
 public:
  asio::awaitable<HttpResponse> send(HttpRequest request) override {
    return HttpEngine::shared().send(std::move(request));
  }
};

}  // namespace

HttpTransport::~HttpTransport() = default;

std::shared_ptr<HttpTransport> engineTransport() {
  // Allocated and never deleted, so the instance outlives static destruction and callers at exit
  // still get a live transport.
  static const std::shared_ptr<HttpTransport>* const transport =
      new std::shared_ptr<HttpTransport>(std::make_shared<EngineTransport>());
  return *transport;
}

}  // namespace vornik::platform::net
