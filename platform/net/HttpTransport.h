// The seam between HTTP clients and the network: the process-wide engine by default, a fake in
// tests.
#pragma once

#include <memory>

#include <asio/awaitable.hpp>

#include "vornik/platform/Export.h"
#include "vornik/platform/net/HttpRequest.h"
#include "vornik/platform/net/HttpResponse.h"

namespace vornik::platform::net {

/// Sends one request and yields its answer, whatever the status. Implementations must allow any
/// number of sends at once from any thread.
class VORNIK_PLATFORM_EXPORT HttpTransport {
 public:
  virtual ~HttpTransport();

  /// The awaiting task resumes on its own executor. Raises InvalidArgumentException for a request
  /// that cannot be sent, HttpTransportError when no complete answer arrived, and
  /// CancellationException when the awaiting task is cancelled.
  virtual asio::awaitable<HttpResponse> send(HttpRequest request) = 0;
};

/// The transport over HttpEngine::shared(); one instance for the whole process, never destroyed.
VORNIK_PLATFORM_EXPORT std::shared_ptr<HttpTransport> engineTransport();

}  // namespace vornik::platform::net
