// The abstract API client that the host subclasses.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/platform/async/AsyncMutex.h"
#include "vornik/platform/async/Job.h"
#include "vornik/platform/async/TaskScope.h"
#include "vornik/shared/common/data/BootstrapResponse.h"
#include "vornik/shared/common/data/DFPConfiguration.h"
#include "vornik/shared/common/data/VornikClientConfigurationInternal.h"
#include "vornik/shared/common/data/VornikDispatchers.h"
#include "vornik/shared/common/networking/ApiFactory.h"
#include "vornik/shared/common/networking/HttpClient.h"
#include "vornik/shared/common/networking/SharedAPI.h"
#include "vornik/shared/common/networking/VornikAuthenticationStateManager.h"
#include "vornik/shared/common/networking/VornikNetworkRequest.h"
#include "vornik/shared/common/networking/VornikNetworkResponseMiddleware.h"
#include "vornik/shared/common/utils/Result.h"

namespace vornik::sdk::networking {

/// Milliseconds from `now` to `expiry`, truncated toward zero, clamped to 0 ..
/// VornikNetworkingClient::HEARTBEAT_INTERVAL_MS (an unbounded span saturates): the session
/// updater's next delay.
VORNIK_SDK_EXPORT std::int64_t sessionUpdateDelay(std::chrono::system_clock::time_point expiry,
                                                  std::chrono::system_clock::time_point now);

/// Base of the host's API client. It owns one HTTP client on the base URL chosen by the kind of
/// public token ("https://" + test or live domain + "/"), the API-object builder, a task scope on
/// the I/O dispatcher in which the session updater runs, and the current DFP configuration that
/// protected requests read.
///
/// The subclass supplies `middleware` and `updateSessionAndReturnExpiration`. The client must be
/// owned by a std::shared_ptr (std::make_shared of the subclass): its background tasks hold it
/// weakly, and they are cancelled when it dies. All members are thread-safe.
class VORNIK_SDK_EXPORT VornikNetworkingClient : public std::enable_shared_from_this<VornikNetworkingClient> {
 public:
  /// Upper bound of the session updater's delay, in milliseconds.
  static constexpr std::int64_t HEARTBEAT_INTERVAL_MS = 180000;

  /// Seams for tests; the defaults are the system clock and defaultBackoffRandom.
  struct Options {
    std::function<std::chrono::system_clock::time_point()> now;
    BackoffRandom backoffRandom;
  };

  /// Builds the HTTP client and the API objects; does no I/O and does not fail. None of the
  /// arguments may be null.
  VornikNetworkingClient(std::shared_ptr<const data::VornikClientConfigurationInternal> configuration,
                         std::shared_ptr<const data::VornikDispatchers> dispatchers,
                         std::shared_ptr<VornikAuthenticationStateManager> sessionManager, Options options = {});
  virtual ~VornikNetworkingClient();

  VornikNetworkingClient(const VornikNetworkingClient&) = delete;
  VornikNetworkingClient& operator=(const VornikNetworkingClient&) = delete;

  /// The host's middleware; read on every request.
  virtual std::shared_ptr<VornikNetworkResponseMiddleware> middleware() = 0;
  /// Refreshes the session and yields its expiry. Called by the session updater on the I/O
  /// dispatcher, with retry.
  virtual asio::awaitable<std::chrono::system_clock::time_point> updateSessionAndReturnExpiration() = 0;

  /// Runs `block` (as a rule a call of an API object from apiFactory()) through
  /// vornikNetworkRequest with the current middleware, in the caller's task.
  template <class T>
  asio::awaitable<T> request(std::function<asio::awaitable<data::VornikDataResponse<T>>()> block) {
    return vornikNetworkRequest<T>(middleware(), std::move(block));
  }

  /// Fetches the bootstrap settings (with retry, without the middleware), takes over their DFP
  /// configuration (OBSERVATION when they give no mode) and initialises the CAPTCHA provider when
  /// the site key is not blank. Yields the settings or the failure (cancellation included); never
  /// raises except for fatal errors. In the caller's task.
  asio::awaitable<Result<data::BootstrapResponse>> refreshBootStrapData();

  /// Arms the session updater: returns at once; a task of the client's scope then cancels the
  /// current updater and starts a new one that waits `delay` milliseconds, refreshes the session
  /// and re-arms itself with the time left to the expiry (0 to HEARTBEAT_INTERVAL_MS). After a
  /// failure the updater revokes the session when the error is an unrecoverable VornikAPIError
  /// and ends. Raises IllegalStateException when the client is not owned by a shared_ptr.
  void startSessionUpdateJob(std::int64_t delay);

  const ApiFactory& apiFactory() const { return apiFactory_; }
  /// The DFP configuration that protected requests see now.
  data::DFPConfiguration dfpConfiguration() const;
  const std::shared_ptr<const data::VornikClientConfigurationInternal>& configuration() const { return configuration_; }
  const std::shared_ptr<const data::VornikDispatchers>& dispatchers() const { return dispatchers_; }
  const std::shared_ptr<VornikAuthenticationStateManager>& sessionManager() const { return sessionManager_; }
  /// The job of the current session updater, if armed (a snapshot).
  std::optional<platform::async::Job> sessionUpdateJob() const;

 private:
  struct SessionJob {
    platform::async::Job job;
    std::uint64_t id;
  };

  static asio::awaitable<void> armSessionUpdater(std::weak_ptr<VornikNetworkingClient> weak, std::int64_t delay);
  static asio::awaitable<void> runSessionUpdater(std::weak_ptr<VornikNetworkingClient> weak, std::int64_t delay,
                                                 std::uint64_t id);

  std::shared_ptr<const data::VornikClientConfigurationInternal> configuration_;
  std::shared_ptr<const data::VornikDispatchers> dispatchers_;
  std::shared_ptr<VornikAuthenticationStateManager> sessionManager_;
  Options options_;
  platform::async::AsyncMutex mutex_;
  // Guarded by mutex_; also read under jobSnapshotMutex_ for sessionUpdateJob().
  std::optional<SessionJob> sessionJob_;
  mutable std::mutex jobSnapshotMutex_;
  std::atomic<std::uint64_t> nextJobId_{1};
  // Shared with the HTTP client's supplier, which may outlive this object in a host's API object.
  // Replaced as a whole value, so that readers see the old or the new configuration.
  std::shared_ptr<std::atomic<std::shared_ptr<const data::DFPConfiguration>>> dfpConfiguration_;
  std::shared_ptr<HttpClient> httpClient_;
  ApiFactory apiFactory_;
  SharedAPI sharedApi_;
  platform::async::TaskScope scope_;
};

}  // namespace vornik::sdk::networking
