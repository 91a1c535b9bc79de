// A host's networking client for tests: scripted session refresh, recording middleware and
// session manager, and a fake API behind it.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/shared/common/dfp/DFPProviders.h"
#include "vornik/shared/common/networking/VornikNetworkingClient.h"
#include "vornik/testing/FakeAuthApi.h"
#include "vornik/DeploymentSettings.h"

namespace vornik::sdk::networking::testsupport {

// The default token for configurationFor. The bootstrap path ends with it.
inline const std::string kTestToken =
    std::string(deployment::kPublicTokenPrefix) + "test-3fa85f64-5717-4562-b3fc-2c963f66afa6";

// A session manager with a fixed token whose revoke only counts its calls, so tests can assert how
// often the updater revoked.
class RecordingSessionManager final : public VornikAuthenticationStateManager {
 public:
  platform::async::StateFlow<std::shared_ptr<const data::AuthenticationState>>& authenticationStateFlow() override {
    return flow_;
  }
  // This token is the second half of the Basic Authorization credentials.
  std::optional<std::string> currentSessionToken() const override { return "session-token"; }
  asio::awaitable<void> revoke() override {
    ++revokes;
    co_return;
  }
  asio::awaitable<void> update(std::any) override { co_return; }

  std::atomic<int> revokes{0};

 private:
  platform::async::StateFlow<std::shared_ptr<const data::AuthenticationState>> flow_{nullptr};
};

// A middleware that counts outcomes and returns each error as it came, so a failed request still
// raises its own ResponseException.
class RecordingMiddleware final : public VornikNetworkResponseMiddleware {
 public:
  asio::awaitable<std::exception_ptr> onError(const ResponseException& exception) override {
    ++errors;
    co_return exception.toExceptionPtr();
  }
  asio::awaitable<void> onSuccess(std::any) override {
    ++successes;
    co_return;
  }
  std::atomic<int> errors{0};
  std::atomic<int> successes{0};
};

class FakeCaptchaProvider final : public dfp::CAPTCHAProvider {
 public:
  // The provider counts as configured once any site key has been initialised.
  bool isConfigured() const override { return !siteKeys.empty(); }
  asio::awaitable<std::string> getCAPTCHAToken() override { co_return "token"; }
  asio::awaitable<void> initialize(std::string siteKey) override {
    siteKeys.push_back(std::move(siteKey));
    co_return;
  }
  std::vector<std::string> siteKeys;
};

/// The host's subclass: each refresh pops the next scripted outcome (an expiry or a failure).
class TestNetworkingClient final : public VornikNetworkingClient {
 public:
  using Outcome = std::function<std::chrono::system_clock::time_point()>;
  using VornikNetworkingClient::VornikNetworkingClient;

  std::shared_ptr<VornikNetworkResponseMiddleware> middleware() override { return recordingMiddleware; }

  // Each call counts a refresh and takes the next scripted outcome under the lock. An empty script
  // yields an expiry one hour ahead, which holds the updater at the heartbeat bound.
  asio::awaitable<std::chrono::system_clock::time_point> updateSessionAndReturnExpiration() override {
    Outcome next;
    {
      std::lock_guard lock(mutex_);
      ++refreshes;
      if (!script.empty()) {
        next = std::move(script.front());
        script.pop_front();
      }
    }
    // Waiters are notified after the lock is released, so they can take mutex_ immediately.
    refreshed.notify_all();
    if (!next) co_return std::chrono::system_clock::now() + std::chrono::hours(1);
    // The outcome runs outside the lock. An outcome that throws makes this refresh fail with that
    // error.
    co_return next();
  }

  // Appends to the script, so outcomes queued later run after the ones already waiting.
  void addOutcomes(std::deque<Outcome> outcomes) {
    std::lock_guard lock(mutex_);
    for (auto& o : outcomes) script.push_back(std::move(o));
  }

  /// Blocks until at least `count` refreshes started; false after `timeout`.
  bool waitForRefreshes(int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and refreshes that happened before the wait began.
    return refreshed.wait_for(lock, timeout, [&] { return refreshes >= count; });
  }

  int refreshCount() {
    std::lock_guard lock(mutex_);
    return refreshes;
  }

  std::shared_ptr<RecordingMiddleware> recordingMiddleware = std::make_shared<RecordingMiddleware>();

 private:
  std::mutex mutex_;
  std::condition_variable refreshed;
  std::deque<Outcome> script;
  int refreshes = 0;
};

/// A configuration whose API hosts are `testDomain` and `liveDomain`.
inline std::shared_ptr<const data::VornikClientConfigurationInternal> configurationFor(
    std::string testDomain, std::string liveDomain, bool isTestToken, std::string token = kTestToken,
    std::shared_ptr<dfp::CAPTCHAProvider> captcha = nullptr) {
  // Only the token, the two domains, the token kind and the CAPTCHA provider change between tests.
  // The other fields are fixed.
  return std::make_shared<const data::VornikClientConfigurationInternal>(
      token, std::make_shared<const data::EndpointOptions>(std::move(testDomain), std::move(liveDomain), "d.example"),
      5, std::make_shared<const data::DeviceInfo>("com.example.app", "1.0", "Linux", "6.1", "pc", "(1.0,1.0)"),
      std::make_shared<const data::PublicTokenInfo>(token, isTestToken), "app-session", "UTC", nullptr,
      data::ClientPlatformType::IOS, nullptr, nullptr, std::move(captcha), nullptr, nullptr, nullptr);
}

/// Options that draw every backoff wait as 0 ms.
inline VornikNetworkingClient::Options noBackoffWaits() {
  VornikNetworkingClient::Options options;
  // Every backoff draw returns 0, so retry loops run without sleeping.
  options.backoffRandom = [](std::int64_t) { return std::int64_t{0}; };
  return options;
}

/// Trusts the test CA for the whole process.
inline void trustTestAuthority() {
  // The shared engine keeps the extra CA file for every later request in the process, so one call
  // is enough.
  platform::net::HttpEngine::shared().setExtraCaFile(testing::TestCertificateAuthority::shared().caCertificateFile());
}

/// "127.0.0.1:<port>" of `api`.
inline std::string hostOf(const testing::FakeAuthApi& api) { return "127.0.0.1:" + std::to_string(api.port()); }

}  // namespace vornik::sdk::networking::testsupport
