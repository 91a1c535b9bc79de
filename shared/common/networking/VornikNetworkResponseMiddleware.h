// What the host implements to see every answer of its API requests.
#pragma once

#include <any>
#include <exception>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/networking/ResponseException.h"

namespace vornik::sdk::networking {

/// Called by the request wrapper in the task of the request.
class VORNIK_SDK_EXPORT VornikNetworkResponseMiddleware {
 public:
  virtual ~VornikNetworkResponseMiddleware();

  /// Called once for every error status; yields the failure that the request then raises.
  virtual asio::awaitable<std::exception_ptr> onError(const ResponseException& exception) = 0;
  /// Called with the unwrapped payload of every successful answer (a std::any holding the
  /// request's payload type). A failure is classified like any failure of the request.
  virtual asio::awaitable<void> onSuccess(std::any data) = 0;
};

}  // namespace vornik::sdk::networking
