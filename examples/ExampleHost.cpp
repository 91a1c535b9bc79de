// An example host: what an SDK layer built on the core does. It configures a client for a public
// token, fetches the project's bootstrap settings, makes a DFP-protected request, arms the
// session updater and shows one refresh.
//
// Usage: vornik-example-host --api-host HOST[:PORT] --token TOKEN [--ca-file FILE]
// Exits with 0 when every step succeeded, 1 when one failed, 2 for bad arguments.
#include <sys/utsname.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/foundation/UUID.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/shared/common/data/PublicTokenInfo.h"
#include "vornik/shared/common/data/VornikClientConfiguration.h"
#include "vornik/shared/common/dfp/DFPPAInterceptor.h"
#include "vornik/shared/common/networking/VornikNetworkingClient.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"

namespace {

using namespace vornik;
using Clock = std::chrono::system_clock;

// ---- The host's own records and their serializers -------------------------------------------

struct PingAnswer {
  std::string requestId;
  std::string telemetryId;
};

const sdk::serialization::Serializer<PingAnswer>& pingAnswerSerializer() {
  using namespace sdk::serialization;
  static const auto serializer = recordSerializer<PingAnswer>(
      "com.example.host.PingAnswer",  //
      required("request_id", &PingAnswer::requestId, StringSerializer::instance()),
      required("telemetry_id", &PingAnswer::telemetryId, StringSerializer::instance()));
  return serializer;
}

struct SessionAnswer {
  std::string sessionToken;
  std::int64_t expiresAtEpochSeconds;
};

const sdk::serialization::Serializer<SessionAnswer>& sessionAnswerSerializer() {
  using namespace sdk::serialization;
  static const auto serializer = recordSerializer<SessionAnswer>(
      "com.example.host.SessionAnswer",
      required("session_token", &SessionAnswer::sessionToken, StringSerializer::instance()),
      required("expires_at_epoch_seconds", &SessionAnswer::expiresAtEpochSeconds, Int64Serializer::instance()));
  return serializer;
}

// ---- The host's implementations of the core's interfaces ------------------------------------

class HostSessionManager final : public sdk::VornikAuthenticationStateManager {
 public:
  platform::async::StateFlow<std::shared_ptr<const sdk::data::AuthenticationState>>& authenticationStateFlow() override {
    return flow_;
  }
  std::optional<std::string> currentSessionToken() const override {
    std::lock_guard lock(mutex_);
    return token_;
  }
  asio::awaitable<void> revoke() override {
    setToken(std::nullopt);
    std::cout << "  session revoked\n";
    co_return;
  }
  asio::awaitable<void> update(std::any) override { co_return; }
  void setToken(std::optional<std::string> token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> token_;
  platform::async::StateFlow<std::shared_ptr<const sdk::data::AuthenticationState>> flow_{nullptr};
};

class HostMiddleware final : public sdk::networking::VornikNetworkResponseMiddleware {
 public:
  asio::awaitable<std::exception_ptr> onError(const sdk::networking::ResponseException& exception) override {
    std::cout << "  middleware: error status " << exception.response().status << "\n";
    co_return exception.toExceptionPtr();
  }
  asio::awaitable<void> onSuccess(std::any) override { co_return; }
};

// A telemetry source of the host's own: a fresh 36-character id per request.
class HostDfpProvider final : public sdk::dfp::DFPProvider {
 public:
  asio::awaitable<std::string> getTelemetryId() override { co_return platform::randomUUIDString(); }
};

class SandboxClient final : public sdk::networking::VornikNetworkingClient {
 public:
  SandboxClient(std::shared_ptr<const sdk::data::VornikClientConfigurationInternal> configuration,
                std::shared_ptr<HostSessionManager> sessionManager)
      : VornikNetworkingClient(configuration, sdk::createVornikDispatchers(), sessionManager),
        sessionManager_(std::move(sessionManager)),
        refresh_(apiFactory().create(sdk::networking::ApiOperation("POST", "sdk/v1/sessions/refresh"),
                                     sessionAnswerSerializer())),
        ping_(apiFactory().create(
            sdk::networking::ApiOperation("POST", "sdk/v1/protected/ping", {std::make_shared<sdk::dfp::DFPPAEnabled>()}),
            pingAnswerSerializer())) {}

  std::shared_ptr<sdk::networking::VornikNetworkResponseMiddleware> middleware() override { return middleware_; }

  asio::awaitable<Clock::time_point> updateSessionAndReturnExpiration() override {
    auto call = refresh_;
    std::function<asio::awaitable<sdk::data::VornikDataResponse<SessionAnswer>>()> block = [call] {
      return call({}, sdk::networking::TextContent("{}", "application/json"));
    };
    const SessionAnswer answer = co_await request<SessionAnswer>(block);
    sessionManager_->setToken(answer.sessionToken);
    const Clock::time_point expiry = Clock::time_point(std::chrono::seconds(answer.expiresAtEpochSeconds));
    {
      std::lock_guard lock(mutex_);
      lastExpiry_ = expiry;
    }
    refreshed_.notify_all();
    co_return expiry;
  }

  asio::awaitable<PingAnswer> ping() {
    auto call = ping_;
    std::function<asio::awaitable<sdk::data::VornikDataResponse<PingAnswer>>()> block = [call] {
      return call({}, sdk::networking::TextContent(R"({"greeting": "hello"})", "application/json"));
    };
    co_return co_await request<PingAnswer>(block);
  }

  std::optional<Clock::time_point> waitForRefresh(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    refreshed_.wait_for(lock, timeout, [&] { return lastExpiry_.has_value(); });
    return lastExpiry_;
  }

 private:
  std::shared_ptr<HostSessionManager> sessionManager_;
  std::shared_ptr<HostMiddleware> middleware_ = std::make_shared<HostMiddleware>();
  sdk::networking::ApiCall<SessionAnswer> refresh_;
  sdk::networking::ApiCall<PingAnswer> ping_;
  std::mutex mutex_;
  std::condition_variable refreshed_;
  std::optional<Clock::time_point> lastExpiry_;
};

// ---- Start-up --------------------------------------------------------------------------------

std::shared_ptr<const sdk::data::VornikClientConfigurationInternal> buildConfiguration(const std::string& token,
                                                                                      const std::string& apiHost) {
  const sdk::data::VornikClientConfiguration configuration(
      token, std::make_shared<const sdk::data::EndpointOptions>(apiHost, apiHost, apiHost));
  utsname system{};
  ::uname(&system);
  auto device = std::make_shared<const sdk::data::DeviceInfo>("com.example.host", "1.0", system.sysname,
                                                              system.release, system.machine, "(1280.0,800.0)");
  auto tokenInfo = std::make_shared<const sdk::data::PublicTokenInfo>(sdk::data::getPublicTokenInfo(token));
  return std::make_shared<const sdk::data::VornikClientConfigurationInternal>(
      token, configuration.endpointOptions(), configuration.defaultSessionDuration().value_or(5), device, tokenInfo,
      platform::randomUUIDString(), "UTC", nullptr, sdk::data::ClientPlatformType::IOS, nullptr,
      std::make_shared<HostDfpProvider>(), nullptr, nullptr, nullptr, nullptr);
}

std::string describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const sdk::data::VornikError& e) {
    return e.richErrorDescription();
  } catch (...) {
    return platform::describeException(failure);
  }
}

int usage() {
  std::cerr << "usage: vornik-example-host --api-host HOST[:PORT] --token TOKEN [--ca-file FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string apiHost;
  std::string token;
  std::string caFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    if (arg == "--api-host") {
      apiHost = argv[++i];
    } else if (arg == "--token") {
      token = argv[++i];
    } else if (arg == "--ca-file") {
      caFile = argv[++i];
    } else {
      return usage();
    }
  }
  if (apiHost.empty() || token.empty()) return usage();

  const auto io = platform::dispatch::ioDispatcher();
  const auto timeout = std::chrono::milliseconds(60000);
  try {
    if (!caFile.empty()) platform::net::HttpEngine::shared().setExtraCaFile(caFile);

    std::cout << "1. Configuration\n";
    auto configuration = buildConfiguration(token, apiHost);
    std::cout << "  token kind: " << (configuration->tokenInfo()->isTestToken() ? "test" : "live") << "\n";
    auto sessionManager = std::make_shared<HostSessionManager>();
    auto client = std::make_shared<SandboxClient>(configuration, sessionManager);
    std::cout << "  base URL: " << client->apiFactory().baseUrl() << "\n";

    std::cout << "2. Bootstrap settings\n";
    const auto settings = platform::async::runBlocking(io, client->refreshBootStrapData(), timeout);
    if (settings.isFailure()) {
      std::cout << describe(settings.exceptionOrNull()) << "\n";
      return 1;
    }
    std::cout << "  " << settings.getOrThrow().toString() << "\n";
    std::cout << "  DFP protection: " << client->dfpConfiguration().toString() << "\n";

    std::cout << "3. Protected request\n";
    const PingAnswer ping = platform::async::runBlocking(io, client->ping(), timeout);
    std::cout << "  accepted with telemetry id " << ping.telemetryId << " (request " << ping.requestId << ")\n";

    std::cout << "4. Session updater\n";
    client->startSessionUpdateJob(0);
    const auto expiry = client->waitForRefresh(std::chrono::seconds(60));
    if (!expiry) {
      std::cout << "  no session refresh within 60 s\n";
      return 1;
    }
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(*expiry - Clock::now()).count();
    std::cout << "  refreshed: the session expires in " << minutes << " minutes; next refresh in "
              << sdk::networking::sessionUpdateDelay(*expiry, Clock::now()) / 1000 << " s\n";
    std::cout << "All steps succeeded.\n";
    return 0;
  } catch (...) {
    std::cout << "Failed:\n" << describe(std::current_exception()) << "\n";
    return 1;
  }
}
