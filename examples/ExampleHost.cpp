// An example host: what an SDK layer built on the core does. It configures a client for a public
// token, fetches the project's bootstrap settings, runs its migration that carries over a session
// left by an earlier install, makes a DFP-protected request, arms the session updater and shows
// one refresh.
//
// Usage: vornik-example-host --api-host HOST[:PORT] --token TOKEN [--ca-file FILE]
//        [--dfp-submit-url URL] [--plant-legacy-session] (--help says more).
// Exits with 0 when every step succeeded, 1 when one failed, 2 for bad arguments. Results go to
// standard output, failures to standard error.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "examples/HostOptions.h"
#include "examples/SessionRefreshAnswer.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/UUID.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/shared/common/data/BootstrapResponse.h"
#include "vornik/shared/common/data/PublicTokenInfo.h"
#include "vornik/shared/common/data/VornikClientConfigurationInternal.h"
#include "vornik/shared/common/data/VornikClientConfiguration.h"
#include "vornik/shared/common/dfp/DFPPAInterceptor.h"
#include "vornik/shared/common/networking/VornikNetworkingClient.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/telemetry/run/VornikDFP.h"
#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/platform/foundation/UserDefaults.h"
#include "vornik/platform/security/Keychain.h"
#include "vornik/shared/common/migrations/MigrationRunner.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/shared/ios/migrations/LegacyTokenReader.h"

namespace {

using namespace vornik;
using example::Clock;
using example::SessionRefreshAnswer;

// ---- The host's own records and their serializers -------------------------------------------

struct PingAnswer {
  std::string requestId;
  std::string telemetryId;
};

const sdk::serialization::Serializer<PingAnswer>& pingAnswerSerializer() {
  using namespace sdk::serialization;
  static const vornik::platform::NoDestructor serializer(recordSerializer<PingAnswer>(
      "com.example.host.PingAnswer",
      required("request_id", &PingAnswer::requestId, StringSerializer::instance()),
      required("telemetry_id", &PingAnswer::telemetryId, StringSerializer::instance())));
  return *serializer;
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

// The API's error body, when an error answer carries one.
std::optional<sdk::data::VornikAPIError> apiErrorOf(const sdk::networking::ResponseException& exception) {
  try {
    return sdk::serialization::Json::httpClient().decodeFromString(
        sdk::data::VornikAPIError::serializer(), exception.response().bodyText());
  } catch (const sdk::serialization::SerializationException&) {
    return std::nullopt;
  }
}

// Hands on the API's own error, with its message, type and request id, when the answer holds one.
class HostMiddleware final : public sdk::networking::VornikNetworkResponseMiddleware {
 public:
  asio::awaitable<std::exception_ptr> onError(const sdk::networking::ResponseException& exception) override {
    if (auto apiError = apiErrorOf(exception)) co_return std::make_exception_ptr(std::move(*apiError));
    co_return exception.toExceptionPtr();
  }
  asio::awaitable<void> onSuccess(std::any) override { co_return; }
};

class SandboxClient final : public sdk::networking::VornikNetworkingClient {
 public:
  SandboxClient(std::shared_ptr<const sdk::data::VornikClientConfigurationInternal> configuration,
                std::shared_ptr<HostSessionManager> sessionManager)
      : VornikNetworkingClient(configuration, sdk::createVornikDispatchers(), sessionManager),
        sessionManager_(std::move(sessionManager)),
        refresh_(apiFactory().create(sdk::networking::ApiOperation("POST", "sdk/v1/sessions/refresh"),
                                     example::SessionRefreshAnswerSerializer::instance())),
        ping_(apiFactory().create(
            sdk::networking::ApiOperation("POST", "sdk/v1/protected/ping", {std::make_shared<sdk::dfp::DFPPAEnabled>()}),
            pingAnswerSerializer())) {}

  std::shared_ptr<sdk::networking::VornikNetworkResponseMiddleware> middleware() override { return middleware_; }

  // Remembers the first outcome, success or failure, for waitForRefresh.
  asio::awaitable<Clock::time_point> updateSessionAndReturnExpiration() override {
    auto call = refresh_;
    std::function<asio::awaitable<sdk::data::VornikDataResponse<SessionRefreshAnswer>>()> block = [call] {
      return call({}, sdk::networking::TextContent("{}", "application/json"));
    };
    std::exception_ptr failure;
    try {
      const SessionRefreshAnswer answer = co_await request<SessionRefreshAnswer>(block);
      sessionManager_->setToken(answer.sessionToken);
      record(answer.expiresAt);
      co_return answer.expiresAt;
    } catch (...) {
      failure = std::current_exception();
    }
    record(failure);
    std::rethrow_exception(failure);
  }

  asio::awaitable<PingAnswer> ping() {
    auto call = ping_;
    std::function<asio::awaitable<sdk::data::VornikDataResponse<PingAnswer>>()> block = [call] {
      return call({}, sdk::networking::TextContent(R"({"greeting": "hello"})", "application/json"));
    };
    co_return co_await request<PingAnswer>(block);
  }

  // The first refresh's expiry or failure; nothing when neither came within `timeout`.
  using RefreshOutcome = std::variant<std::monostate, Clock::time_point, std::exception_ptr>;
  RefreshOutcome waitForRefresh(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    refreshed_.wait_for(lock, timeout, [&] { return outcome_.index() != 0; });
    return outcome_;
  }

 private:
  std::shared_ptr<HostSessionManager> sessionManager_;
  std::shared_ptr<HostMiddleware> middleware_ = std::make_shared<HostMiddleware>();
  template <class T>
  void record(T value) {
    {
      std::lock_guard lock(mutex_);
      if (outcome_.index() == 0) outcome_ = std::move(value);
    }
    refreshed_.notify_all();
  }

  sdk::networking::ApiCall<SessionRefreshAnswer> refresh_;
  sdk::networking::ApiCall<PingAnswer> ping_;
  std::mutex mutex_;
  std::condition_variable refreshed_;
  RefreshOutcome outcome_;
};

// ---- Migrations ------------------------------------------------------------------------------

// Leaves what an earlier install of the native SDK leaves: its key in the keychain (kept when one
// is there) and the session token, sealed under it, in its user-defaults suite.
void plantLegacySession(const std::string& token) {
  auto& manager = native::VornikEncryptionManager::shared();
  platform::security::ItemQuery item;
  item.service = "vornik_encryption_key";
  item.account = "EncryptedUserDefaultsKey";
  item.valueData = platform::secretCopy(manager.generateCodeVerifier().vector());  // 32 random bytes
  const auto added = platform::security::itemAdd(item);
  if (added != platform::security::kStatusSuccess && added != platform::security::kStatusDuplicateItem) {
    throw platform::IllegalStateException("cannot store the legacy key: status " + std::to_string(added));
  }
  const auto key = manager.getLegacyNativeEncryptionKey();
  if (!key) throw platform::IllegalStateException(std::string("the legacy key cannot be read back"));
  const auto sealed = manager.encryptData(std::vector<std::uint8_t>(token.begin(), token.end()), key->vector());
  platform::UserDefaults::withSuiteName(sdk::migrations::kLegacyNativeSuiteName)
      ->setObject(platform::Data(sealed), sdk::migrations::kLegacyNativeSessionTokenKey);
}

// Carries the session token of an earlier install of the native SDK over to the host's session.
class CarryOverLegacySession final : public sdk::migrations::Migration {
 public:
  CarryOverLegacySession(std::string publicToken, sdk::data::Vertical vertical,
                         std::shared_ptr<HostSessionManager> sessionManager)
      : publicToken_(std::move(publicToken)), vertical_(vertical), sessionManager_(std::move(sessionManager)) {}

  std::int32_t id() const override { return 1; }

  asio::awaitable<bool> isApplicable() override {
    auto dispatchers = sdk::createVornikDispatchers();
    found_ = co_await reader_.getExistingSessionData(publicToken_, nullptr, dispatchers, sdk::data::ClientPlatformType::IOS,
                                                     vertical_);
    co_return found_.has_value();
  }

  asio::awaitable<sdk::migrations::MigrationResult> run() override {
    sessionManager_->setToken(found_->token());
    std::cout << "  carried over the session of an earlier install ("
              << (found_->sessionDataString() ? "with" : "without") << " its session object)\n";
    co_return sdk::migrations::MigrationResult(sdk::migrations::MigrationSuccess());
  }

 private:
  std::string publicToken_;
  sdk::data::Vertical vertical_;
  std::shared_ptr<HostSessionManager> sessionManager_;
  sdk::migrations::LegacyTokenReader reader_;
  std::optional<sdk::migrations::PersistedLegacySessionData> found_;
};

// Runs the host's migrations and prints what the store holds afterwards.
void runMigrations(std::shared_ptr<sdk::persistence::VornikPlatformPersistenceClient> platformStore,
                   const std::string& publicToken, sdk::data::Vertical vertical,
                   std::shared_ptr<HostSessionManager> sessionManager) {
  auto store = std::make_shared<sdk::migrations::MigrationStore>("example_host", platformStore);
  const bool onRecord = store->getAppliedIds().contains(1);
  const std::vector<std::shared_ptr<sdk::migrations::Migration>> migrations = {
      std::make_shared<CarryOverLegacySession>(publicToken, vertical, std::move(sessionManager))};
  const sdk::migrations::MigrationRunner runner(migrations, store);
  platform::async::runBlocking(platform::dispatch::ioDispatcher(), runner.runPendingMigrations(),
                               std::chrono::milliseconds(60000));
  if (onRecord) std::cout << "  nothing to run: the migration is on record from an earlier run\n";
  const auto recordList = sdk::serialization::listOf(sdk::migrations::MigrationRecord::serializer());
  for (const auto& record : sdk::serialization::Json::defaults().decodeFromString(
           recordList, platformStore->getData(store->recordKey()).value_or("[]"))) {
    std::cout << "  recorded: migration " << record.id() << " " << sdk::data::name(record.status()) << "\n";
  }
}

// ---- Start-up --------------------------------------------------------------------------------

// The core assembles everything from the host's configuration: stores, device facts and the
// providers, whose DFP provider takes telemetry ids from real runs against the telemetry service
// at `dfppaDomain` (a host, or a URL of which only the host counts).
std::shared_ptr<const sdk::data::VornikClientConfigurationInternal> buildConfiguration(
    const std::string& token, const std::string& apiHost, const std::string& dfppaDomain) {
  const sdk::data::VornikClientConfiguration configuration(
      token, std::make_shared<const sdk::data::EndpointOptions>(apiHost, apiHost, dfppaDomain));
  return configuration.toInternal();
}

// One telemetry id from the telemetry library, or its error text. Every run answers (the library
// bounds each of its requests), so the wait ends.
std::string askTelemetryId(const std::string& token, const std::string& submitUrl) {
  dfp::VornikDFP telemetry;
  telemetry.configureWithPublicToken(token, submitUrl);
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<std::string> answer;
  telemetry.getTelemetryID([&](const std::string& text) {
    const std::lock_guard lock(mutex);
    answer = text;
    answered.notify_one();
  });
  std::unique_lock lock(mutex);
  answered.wait(lock, [&] { return answer.has_value(); });
  return *answer;
}

// An SDK error as lines a reader follows: its type and message, then each detail and the cause,
// the latter two only when there are any.
std::string describeError(const sdk::data::VornikError& error) {
  std::string text = error.simpleName();
  if (const auto message = error.message()) text += ": " + *message;
  for (const auto& [name, value] : error.additionalErrorDetails()) text += "\n  " + name + ": " + value;
  if (const auto cause = error.cause()) text += "\n  cause: " + platform::describeException(cause);
  return text;
}

// The failure as the user should see it: the API's error with its message when the answer held
// one, the SDK error's description, or the exception's own text.
std::string describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const sdk::data::VornikError& e) {
    return describeError(e);
  } catch (const sdk::networking::ResponseException& e) {
    if (const auto apiError = apiErrorOf(e)) return e.message().value_or("") + "\n" + describeError(*apiError);
    return platform::describeException(failure);
  } catch (...) {
    return platform::describeException(failure);
  }
}

// A text from a server as the terminal shows it: control characters other than line feed and tab
// (escape sequences retitle the window, move the cursor, hide text) become "\xNN", and the C1
// controls in UTF-8 "\u00NN".
std::string printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    std::array<char, 8> escaped{};
    if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f) {
      std::snprintf(escaped.data(), escaped.size(), "\\x%02x", byte);
    } else if (byte == 0xc2 && next >= 0x80 && next < 0xa0) {
      std::snprintf(escaped.data(), escaped.size(), "\\u%04x", next);
      ++i;
    } else {
      shown += text[i];
      continue;
    }
    shown += escaped.data();
  }
  return shown;
}

// libcurl's words for a server certificate that no trusted CA vouches for.
bool isUntrustedCertificate(const std::string& text) {
  return text.find("SSL certificate problem") != std::string::npos ||
         text.find("certificate verify failed") != std::string::npos;
}

int fail(const std::string& step, const std::exception_ptr& failure, const example::HostOptions& options) {
  const std::string text = describe(failure);
  std::cerr << step << " failed:\n" << printable(text) << "\n";
  if (isUntrustedCertificate(text)) {
    if (options.caFile.empty()) {
      std::cerr << "The server's certificate is not trusted here: give the certificate of the CA that signed it "
                   "with --ca-file FILE (the sandbox names its CA file in VORNIK_SANDBOX_CA).\n";
    } else {
      std::cerr << "The server's certificate is signed by none of the CAs in " << options.caFile
                << " nor of the system's.\n";
    }
  }
  return 1;
}

// A telemetry id is a UUID in hex (8-4-4-4-12); the telemetry library answers an error text
// ("TELEMETRY_ERROR_...") in its place when a run fails.
bool isTelemetryId(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : std::isxdigit(static_cast<unsigned char>(text[i])) == 0) return false;
  }
  return true;
}

// Says on standard output what the host waits for when an answer is slow in coming, every 5 s
// and with the longest the wait may take, so that a server that accepts the connection and never
// answers does not leave the user in silence.
class WaitNotice {
 public:
  WaitNotice(std::string what, std::chrono::seconds atMost)
      : thread_([this, what = std::move(what), atMost] {
          constexpr std::chrono::seconds kPeriod{5};
          std::unique_lock lock(mutex_);
          for (auto waited = kPeriod;; waited += kPeriod) {
            if (done_.wait_for(lock, kPeriod, [this] { return finished_; })) return;
            std::cout << "  still waiting for " << what << " (" << waited.count() << " s so far, at most "
                      << atMost.count() << " s)" << std::endl;
          }
        }) {}
  ~WaitNotice() {
    {
      const std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    thread_.join();
  }
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

// The bootstrap settings one per line, as the API names them, nested values as compact JSON;
// settings that hold their default are shown too.
void printSettings(const sdk::data::BootstrapResponse& settings) {
  const auto fields = nlohmann::ordered_json::parse(sdk::serialization::Json{.encodeDefaults = true}.encodeToString(
      sdk::data::BootstrapResponse::serializer(), settings));
  for (const auto& [name, value] : fields.items()) {
    if (name == "status_code") continue;
    std::cout << "  " << name << ": " << printable(value.is_string() ? value.get<std::string>() : value.dump()) << "\n";
  }
}

// Why the application's folder, where the keychain and the stores live, cannot be used, naming
// the folder (which the keychain's own error would not); empty when it can be written.
std::string checkApplicationFolder() {
  const std::filesystem::path folder = platform::applicationContainer();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error && ::access(folder.c_str(), W_OK | X_OK) != 0) error.assign(errno, std::generic_category());
  if (!error) return {};
  return "the application's folder " + folder.string() + " cannot be written (" + error.message() +
         "); point XDG_DATA_HOME at a folder that can be written";
}

}  // namespace

int main(int argc, char** argv) {
  const example::ParsedArguments arguments =
      example::parseHostArguments(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  switch (arguments.kind) {
    case example::ParsedArguments::Kind::kHelp:
      std::cout << example::hostHelpText();
      return 0;
    case example::ParsedArguments::Kind::kError:
      std::cerr << "vornik-example-host: " << arguments.error << "\n"
                << example::hostUsageLine() << "\n"
                << "Run 'vornik-example-host --help' for more.\n";
      return 2;
    case example::ParsedArguments::Kind::kRun:
      break;
  }
  const example::HostOptions& options = arguments.options;
  if (!options.caFile.empty()) {
    try {
      platform::net::HttpEngine::shared().setExtraCaFile(options.caFile);
    } catch (const platform::InvalidArgumentException& e) {
      std::cerr << "vornik-example-host: --ca-file '" << options.caFile << "': " << e.message().value_or("not usable")
                << "\n"
                << example::hostUsageLine() << "\n"
                << "Run 'vornik-example-host --help' for more.\n";
      return 2;
    }
  }

  const auto io = platform::dispatch::ioDispatcher();
  constexpr std::chrono::seconds timeout{60};
  const std::string apiUrl = "https://" + options.apiHost + "/";
  std::string step = "Configuration";
  try {
    std::cout << "1. Configuration\n";
    if (const std::string why = checkApplicationFolder(); !why.empty()) {
      std::cerr << step << " failed: " << why << "\n";
      return 1;
    }
    auto configuration = buildConfiguration(options.token, options.apiHost,
                                            options.dfpSubmitUrl.empty() ? options.apiHost : options.dfpSubmitUrl);
    std::cout << "  token kind: " << (configuration->tokenInfo()->isTestToken() ? "test" : "live") << "\n";
    std::cout << "  device: "
              << sdk::serialization::Json::defaults().encodeToString(sdk::data::DeviceInfo::serializer(),
                                                                     configuration->deviceInfo())
              << "\n";
    auto sessionManager = std::make_shared<HostSessionManager>();
    auto client = std::make_shared<SandboxClient>(configuration, sessionManager);
    std::cout << "  base URL: " << client->apiFactory().baseUrl() << "\n";

    step = "Bootstrap settings";
    std::cout << "2. Bootstrap settings\n";
    const auto settings = [&] {
      const WaitNotice notice("the API's answer from " + apiUrl, timeout);
      return platform::async::runBlocking(io, client->refreshBootStrapData(), timeout);
    }();
    if (settings.isFailure()) return fail(step, settings.exceptionOrNull(), options);
    printSettings(settings.getOrThrow());
    std::cout << "  DFP protection: " << client->dfpConfiguration().toString() << "\n";

    step = "Migrations";
    std::cout << "3. Migrations\n";
    if (options.plantLegacySession) {
      plantLegacySession("legacy-session-" + platform::randomUUIDString());
      std::cout << "  planted the session of an earlier install\n";
    }
    runMigrations(configuration->platformPersistenceClient(), options.token, settings.getOrThrow().vertical(),
                  sessionManager);

    step = "Protected request";
    std::cout << "4. Protected request\n";
    const PingAnswer ping = [&] {
      const WaitNotice notice("the API's answer from " + apiUrl + " and the telemetry service's from " +
                                  (options.dfpSubmitUrl.empty() ? apiUrl : options.dfpSubmitUrl),
                              timeout);
      return platform::async::runBlocking(io, client->ping(), timeout);
    }();
    if (!isTelemetryId(ping.telemetryId)) {
      std::cerr << step << " failed: the API accepted '" << printable(ping.telemetryId)
                << "' as the telemetry id, which is not one (8-4-4-4-12 hex digits)\n";
      return 1;
    }
    std::cout << "  accepted with telemetry id " << ping.telemetryId << " (request " << printable(ping.requestId)
              << ")\n";

    step = "Session refresh";
    std::cout << "5. Session updater\n";
    client->startSessionUpdateJob(0);
    const auto outcome = [&] {
      const WaitNotice notice("the API's answer from " + apiUrl, timeout);
      return client->waitForRefresh(timeout);
    }();
    if (const auto* refreshFailure = std::get_if<std::exception_ptr>(&outcome)) {
      return fail(step, *refreshFailure, options);
    }
    const auto* expiry = std::get_if<Clock::time_point>(&outcome);
    if (expiry == nullptr) {
      std::cerr << "Session refresh failed: no answer within 60 s\n";
      return 1;
    }
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(*expiry - Clock::now()).count();
    std::cout << "  refreshed: the session expires in " << minutes << " minutes; next refresh in "
              << sdk::networking::sessionUpdateDelay(*expiry, Clock::now()) / 1000 << " s\n";
    if (!options.dfpSubmitUrl.empty()) {
      step = "Telemetry id";
      std::cout << "6. Telemetry id\n";
      const std::string answer = [&] {
        const WaitNotice notice("the telemetry service's answer from " + options.dfpSubmitUrl,
                                dfp::kTelemetryIDTimeLimit);
        return askTelemetryId(options.token, options.dfpSubmitUrl);
      }();
      if (!isTelemetryId(answer)) {
        std::cerr << step << " failed: " << printable(answer) << "\n";
        return 1;
      }
      std::cout << "  telemetry id: " << answer << "\n";
    }
    std::cout << "All steps succeeded.\n";
    return 0;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    const int status = fail(step, failure, options);
    if (step == "Protected request" && options.dfpSubmitUrl.empty()) {
      std::cerr << "Without --dfp-submit-url the telemetry ids come from the API host; name the telemetry "
                   "service's submit URL with --dfp-submit-url URL.\n";
    } else if (step == "Protected request" && describe(failure).find("TELEMETRY_ERROR_") != std::string::npos) {
      // The API refused the library's error text: the telemetry service gave no id.
      std::cerr << "The telemetry service at " << options.dfpSubmitUrl
                << " (--dfp-submit-url) gave no telemetry id, so the request carried the telemetry library's "
                   "error text: check that the service runs there and that --ca-file trusts its certificate (the "
                   "sandbox names its submit URL in VORNIK_SANDBOX_TELEMETRY_URL).\n";
    }
    return status;
  }
}
