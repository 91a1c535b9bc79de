// What the host implements so that the API client can read and end its session.
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/platform/async/StateFlow.h"
#include "vornik/shared/common/data/MarkerInterfaces.h"

namespace vornik::sdk {

/// The host's authentication state. The core reads `currentSessionToken` (once for every request
/// sent, from worker threads, possibly several at once) and calls `revoke` once after a session
/// refresh failed for good; it never calls the others.
class VORNIK_SDK_EXPORT VornikAuthenticationStateManager {
 public:
  virtual ~VornikAuthenticationStateManager();

  /// The host's observable authentication state.
  virtual platform::async::StateFlow<std::shared_ptr<const data::AuthenticationState>>& authenticationStateFlow() = 0;
  /// The current session token, or nothing when there is no session.
  virtual std::optional<std::string> currentSessionToken() const = 0;
  /// Ends the session on the host's side. Runs on the I/O dispatcher.
  virtual asio::awaitable<void> revoke() = 0;
  /// Takes over the state that an answer carries; `response` holds the host's answer value.
  virtual asio::awaitable<void> update(std::any response) = 0;
};

}  // namespace vornik::sdk
