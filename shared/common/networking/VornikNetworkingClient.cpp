/*
 * VornikNetworkingClient owns the configuration, an HTTP client and an API layer built on it, and
 * a coroutine scope on the IO dispatcher. The HTTP client reads the session token from the state
 * manager for each request and the DFP settings from an atomic holder that bootstrap refreshes.
 * refreshBootStrapData fetches bootstrap data with retry, stores the DFP settings and sets up
 * CAPTCHA, returning a Result. The session updater runs as a chain: startSessionUpdateJob launches
 * armSessionUpdater, which under an async mutex cancels the previous job and launches
 * runSessionUpdater with a new id. That job waits, refreshes the session with retry and rearms
 * itself; on failure it may revoke the session and clears the job record only if it still owns it.
 */
#include "vornik/shared/common/networking/VornikNetworkingClient.h"

#include <asio/this_coro.hpp>

#include <algorithm>
#include <new>
#include <utility>

#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/async/Delay.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/dfp/DFPProviders.h"
#include "vornik/shared/common/networking/VornikHttpClient.h"
#include "vornik/shared/common/utils/Text.h"

namespace vornik::sdk {

VornikAuthenticationStateManager::~VornikAuthenticationStateManager() = default;

}  // namespace vornik::sdk

namespace vornik::sdk::networking {
namespace {

using Clock = std::chrono::system_clock;
using DfpHolder = std::atomic<std::shared_ptr<const data::DFPConfiguration>>;

// Shared by the bootstrap and session refreshes: up to four attempts, with waits drawn from
// 0..100, 0..200 and 0..400 ms.
constexpr std::int32_t kMaxRetries = 3;
constexpr std::int64_t kInitialDelay = 100;
constexpr std::int64_t kMaxDelay = 1000;
constexpr double kFactor = 2.0;

// A test token selects the test domain, any other token the live domain.
std::string baseUrlFor(const data::VornikClientConfigurationInternal& configuration) {
  const auto& options = *configuration.endpointOptions();
  return "https://" + (configuration.tokenInfo()->isTestToken() ? options.testDomain() : options.liveDomain()) + "/";
}

// Reads the session token afresh for every request.
asio::awaitable<std::optional<std::string>> currentSessionToken(std::shared_ptr<VornikAuthenticationStateManager> manager) {
  co_return manager->currentSessionToken();
}

}  // namespace

VornikNetworkResponseMiddleware::~VornikNetworkResponseMiddleware() = default;

// httpClient_, apiFactory_ and sharedApi_ each use members initialised before them, which depends
// on declaration order. DFP starts disabled in observation mode until bootstrap stores the
// server's values. The getters capture shared pointers, not this.
VornikNetworkingClient::VornikNetworkingClient(std::shared_ptr<const data::VornikClientConfigurationInternal> configuration,
                                               std::shared_ptr<const data::VornikDispatchers> dispatchers,
                                               std::shared_ptr<VornikAuthenticationStateManager> sessionManager,
                                               Options options)
    : configuration_(std::move(configuration)),
      dispatchers_(std::move(dispatchers)),
      sessionManager_(std::move(sessionManager)),
      options_(std::move(options)),
      dfpConfiguration_(std::make_shared<DfpHolder>(
          std::make_shared<const data::DFPConfiguration>(false, data::DFPProtectedAuthMode::OBSERVATION))),
      httpClient_(getVornikHttpClient(
          configuration_, [manager = sessionManager_] { return currentSessionToken(manager); },
          [holder = dfpConfiguration_] { return *holder->load(); })),
      apiFactory_(baseUrlFor(*configuration_), httpClient_),
      sharedApi_(apiFactory_),
      scope_(dispatchers_->ioDispatcher()) {
  // Falls back to the system clock when no clock is injected.
  if (!options_.now) options_.now = [] { return Clock::now(); };
}

// Cancels every job still running in the scope.
VornikNetworkingClient::~VornikNetworkingClient() { scope_.cancel(); }

data::DFPConfiguration VornikNetworkingClient::dfpConfiguration() const { return *dfpConfiguration_->load(); }

// jobSnapshotMutex_ lets synchronous readers copy sessionJob_, while the coroutines coordinate
// through the async mutex_.
std::optional<platform::async::Job> VornikNetworkingClient::sessionUpdateJob() const {
  std::lock_guard lock(jobSnapshotMutex_);
  if (!sessionJob_) return std::nullopt;
  return sessionJob_->job;
}

asio::awaitable<Result<data::BootstrapResponse>> VornikNetworkingClient::refreshBootStrapData() {
  std::exception_ptr failure;
  try {
    const SharedAPI& api = sharedApi_;
    const std::string publicToken = configuration_->tokenInfo()->publicToken();
    std::function<asio::awaitable<data::VornikDataResponse<data::BootstrapResponse>>()> fetch = [&api, publicToken] {
      return api.getBootstrapData(publicToken);
    };
    data::VornikDataResponse<data::BootstrapResponse> envelope =
        co_await vornikNetworkRequestWithRetryAndBackoff(kMaxRetries, kInitialDelay, kMaxDelay, kFactor,
                                                         std::move(fetch), options_.backoffRandom);
    // The retry loop has already absorbed up to three failures before this point.
    data::BootstrapResponse settings = std::move(envelope).data();

    // Taken over before the CAPTCHA set-up, so that it stands even when that fails.
    dfpConfiguration_->store(std::make_shared<const data::DFPConfiguration>(
        settings.dfpProtectedAuthEnabled(),
        settings.dfpProtectedAuthMode().value_or(data::DFPProtectedAuthMode::OBSERVATION)));

    const std::string& siteKey = settings.captchaSettings()->siteKey();
    // CAPTCHA is set up only when a provider is configured and the site key is not blank.
    if (const auto& captcha = configuration_->captchaProvider(); captcha && !utils::isBlank(siteKey)) {
      co_await captcha->initialize(siteKey);
    }
    co_return Result<data::BootstrapResponse>::success(std::move(settings));
  } catch (...) {
    failure = std::current_exception();
  }
  // Fatal errors propagate. Every other failure, with cancellation normalised, is returned inside
  // the Result rather than thrown.
  if (platform::isFatalError(failure)) std::rethrow_exception(failure);
  co_return Result<data::BootstrapResponse>::failure(platform::normalizeCancellation(failure));
}

void VornikNetworkingClient::startSessionUpdateJob(std::int64_t delay) {
  // Expired when the object is not owned by a std::shared_ptr. The launched coroutine keeps only
  // this weak pointer.
  std::weak_ptr<VornikNetworkingClient> weak = weak_from_this();
  if (weak.expired()) {
    throw platform::IllegalStateException(std::string("The networking client must be owned by a std::shared_ptr"));
  }
  scope_.launch(armSessionUpdater(std::move(weak), delay));
}

asio::awaitable<void> VornikNetworkingClient::armSessionUpdater(std::weak_ptr<VornikNetworkingClient> weak,
                                                                std::int64_t delay) {
  // Ends quietly if the client is already gone.
  std::shared_ptr<VornikNetworkingClient> self = weak.lock();
  if (!self) co_return;
  platform::async::AsyncMutex::Guard guard = co_await self->mutex_.scopedLock();
  // Cancelling the previous job keeps at most one updater running. The rising id lets an older job
  // see during cleanup that it was replaced.
  if (self->sessionJob_) self->sessionJob_->job.cancel();
  const std::uint64_t id = self->nextJobId_++;
  platform::async::Job job = self->scope_.launch(runSessionUpdater(weak, delay, id));
  // Taken while the async guard is held, so readers of sessionJob_ never see a half-written
  // record.
  std::lock_guard lock(self->jobSnapshotMutex_);
  self->sessionJob_ = SessionJob{std::move(job), id};
}

// Example: an expiry 5 s ahead gives 5000, clamped to at most HEARTBEAT_INTERVAL_MS, and an expiry
// already past gives 0. If the subtraction overflows, a far-future expiry gives the heartbeat and
// a far-past one gives 0.
std::int64_t sessionUpdateDelay(Clock::time_point expiry, Clock::time_point now) {
  constexpr std::int64_t HEARTBEAT_INTERVAL_MS = VornikNetworkingClient::HEARTBEAT_INTERVAL_MS;
  using std::chrono::milliseconds;
  using Rep = Clock::duration::rep;
  Rep span = 0;
  if (__builtin_sub_overflow(expiry.time_since_epoch().count(), now.time_since_epoch().count(), &span)) {
    return expiry > now ? HEARTBEAT_INTERVAL_MS : 0;  // an infinite span saturates
  }
  // duration_cast truncates toward zero, so 999.9 ms becomes 999.
  const std::int64_t ms = std::chrono::duration_cast<milliseconds>(Clock::duration(span)).count();
  return std::clamp<std::int64_t>(ms, 0, HEARTBEAT_INTERVAL_MS);
}

asio::awaitable<void> VornikNetworkingClient::runSessionUpdater(std::weak_ptr<VornikNetworkingClient> weak,
                                                                std::int64_t delay, std::uint64_t id) {
  std::exception_ptr failure;
  try {
    // The weak pointer is locked only after the wait, so a pending delay never keeps the client
    // alive.
    co_await platform::async::delay(std::chrono::milliseconds(delay));
    std::shared_ptr<VornikNetworkingClient> self = weak.lock();
    if (!self) co_return;
    std::function<asio::awaitable<Clock::time_point>()> refresh = [self] {
      return self->updateSessionAndReturnExpiration();
    };
    const Clock::time_point expiry = co_await vornikNetworkRequestWithRetryAndBackoff(
        kMaxRetries, kInitialDelay, kMaxDelay, kFactor, std::move(refresh), self->options_.backoffRandom);
    // Rearms through startSessionUpdateJob, which records a newer job with a higher id in place of
    // this one.
    self->startSessionUpdateJob(sessionUpdateDelay(expiry, self->options_.now()));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (platform::isFatalError(failure)) std::rethrow_exception(failure);

  // Cleanup still waits after a cancellation: the task's signal fires only once.
  co_await asio::this_coro::throw_if_cancelled(false);
  std::shared_ptr<VornikNetworkingClient> self = weak.lock();
  if (!self) co_return;
  bool revoke = false;
  try {
    std::rethrow_exception(failure);
  } catch (const data::VornikAPIError& error) {
    // Only an unrecoverable API error revokes the session. Any other failure, cancellation
    // included, just clears the record.
    revoke = error.isUnrecoverableError();
  } catch (...) {
  }
  if (revoke) co_await self->sessionManager_->revoke();

  platform::async::AsyncMutex::Guard guard = co_await self->mutex_.scopedLock();
  // Clears the record only if it still belongs to this job, so a newer job's record survives.
  if (self->sessionJob_ && self->sessionJob_->id == id) {
    std::lock_guard lock(self->jobSnapshotMutex_);
    self->sessionJob_.reset();
  }
}

}  // namespace vornik::sdk::networking
