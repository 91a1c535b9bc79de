/*
 * Assembles the authentication API's HttpClient: getVornikHttpClient fills a configuration whose
 * default-request step adds a JSON content type and a freshly generated client-information header,
 * whose auth provider sends Basic credentials built from the configuration and the session-token
 * supplier, and whose send hook is the interceptor built from the configuration's providers. The
 * lambdas capture the configuration pointer and read it again for every request. The user-agent
 * and client-information helpers here feed that configuration.
 */
#include "vornik/shared/common/networking/VornikHttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>

#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/foundation/UUID.h"
#include "vornik/shared/common/dfp/DFPPAInterceptor.h"

namespace vornik::sdk::networking {
namespace {

// User name: the public token; password: the session token, or the public token again.
asio::awaitable<std::optional<BasicAuthCredentials>> supplyCredentials(
    std::shared_ptr<const data::VornikClientConfigurationInternal> configuration, SessionTokenSupplier getSessionToken) {
  // The configuration is held by shared_ptr in the coroutine frame, so it outlives the await
  // below.
  const std::string publicToken = configuration->tokenInfo()->publicToken();
  std::optional<std::string> sessionToken = co_await getSessionToken();
  // This always yields credentials, so this client always sends an Authorization header.
  co_return BasicAuthCredentials(publicToken, sessionToken.value_or(publicToken));
}

}  // namespace

VornikCredentialProvider::VornikCredentialProvider(CredentialSupplier credentials)
    : credentials_(std::move(credentials)) {}

// True for every request, so credentials go out with the first send instead of waiting for a 401.
bool VornikCredentialProvider::sendWithoutRequest(const HttpRequestData& /*request*/) const { return true; }

bool VornikCredentialProvider::sendWithoutRequest() const {
  throw platform::IllegalStateException(std::string("Deprecated"));
}

bool VornikCredentialProvider::isApplicable(const std::optional<std::string>& /*challenge*/) const { return true; }

asio::awaitable<void> VornikCredentialProvider::addRequestHeaders(HttpRequestData& request,
                                                                  const std::optional<std::string>& /*challenge*/) {
  // The supplier runs on each call, including the repeat after a 401, so a session token that
  // changed in between is picked up.
  const std::optional<BasicAuthCredentials> credentials = co_await credentials_();
  if (!credentials) co_return;
  // Set rather than added, so the value from an earlier attempt is replaced; user "a" and password
  // "b" encode "a:b".
  request.headers.set("Authorization",
                      "Basic " + platform::base64Encode(credentials->username + ":" + credentials->password));
}

asio::awaitable<bool> VornikCredentialProvider::refreshToken(const platform::net::HttpResponse& /*response*/) {
  // Always true, so any first-attempt 401 leads to exactly one repeat with fresh credentials.
  co_return true;
}

std::string vornikUserAgent(data::ClientPlatformType platform) {
  std::string name(data::name(platform));
  // A platform name "ABC" yields "vornik-multiplatform/1.1.0-abc".
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::string(kSdkIdentifier) + "/" + kSdkVersion + "-" + name;
}

std::string sdkClientInformation(const data::VornikClientConfigurationInternal& configuration,
                                 const std::string& eventId, const std::string& persistentId) {
  const data::DeviceInfo& device = *configuration.deviceInfo();
  // Builds one line of the form indent, quoted key, colon, quoted value, optional comma and a line
  // feed.
  auto member = [](int indent, const char* key, const std::string& value, bool comma) {
    return std::string(static_cast<std::size_t>(indent), ' ') + "\"" + key + "\": \"" + value + "\"" +
           (comma ? "," : "") + "\n";
  };
  // One opening line, four top-level members, four nested objects of four lines each, and the
  // closing brace make 22 lines.
  std::string text = "{\n";
  text += member(2, "app_session_id", configuration.appSessionId(), true);
  text += member(2, "timezone", configuration.timezone(), true);
  // Both IDs carry a fixed prefix before the value passed in.
  text += member(2, "event_id", "event-id-" + eventId, true);
  text += member(2, "persistent_id", "persistent-id-" + persistentId, true);
  text += "  \"sdk\": {\n";
  text += member(7, "identifier", kSdkIdentifier, true);
  text += member(7, "version", kSdkVersion, false);
  text += "  },\n";
  text += "  \"app\": {\n";
  text += member(7, "identifier", device.applicationPackageName(), true);
  text += member(7, "version", device.applicationVersion(), false);
  text += "  },\n";
  text += "  \"os\":  {\n";
  text += member(7, "identifier", device.osName(), true);
  text += member(7, "version", device.osVersion(), false);
  text += "  },\n";
  text += "  \"device\":  {\n";
  text += member(7, "model", device.deviceName(), true);
  text += member(7, "screen_size", device.screenSize(), false);
  text += "  }\n";
  text += "}";
  return text;
}

std::string sdkClientHeader(const data::VornikClientConfigurationInternal& configuration) {
  // Two separate calls give different UUIDs for event and persistent ID; defaultRequest calls this
  // once per request, so each request gets new ones.
  return platform::base64Encode(
      sdkClientInformation(configuration, platform::randomUUIDString(), platform::randomUUIDString()));
}

std::shared_ptr<HttpClient> getVornikHttpClient(
    std::shared_ptr<const data::VornikClientConfigurationInternal> configuration, SessionTokenSupplier getSessionToken,
    DfpConfigurationSupplier getDfpConfiguration) {
  using std::chrono::milliseconds;
  // One Json instance serves both content negotiation and the interceptor.
  auto json = std::make_shared<const serialization::Json>(serialization::Json::httpClient());

  HttpClientConfig config;
  config.expectSuccess = true;
  config.json = json;
  // Request limit 30 s, connect 10 s, socket 10 s.
  config.timeouts = platform::net::HttpTimeouts(milliseconds(30000), milliseconds(10000), milliseconds(10000));
  config.userAgent = vornikUserAgent(configuration->platform());
  config.defaultRequest = [configuration](HttpRequestData& request) {
    // Set on every request; since a body's own type wins in sendToEngine, it reaches the wire for
    // bodiless requests and for text bodies typed as JSON.
    request.headers.set("Content-Type", "application/json");
    request.headers.set("X-SDK-CLIENT", sdkClientHeader(*configuration));
  };
  config.auth = std::make_shared<VornikCredentialProvider>(
      [configuration, getSessionToken = std::move(getSessionToken)]() {
        return supplyCredentials(configuration, getSessionToken);
      });
  config.logging = true;
  // Being the send hook, the interceptor acts after auth and inside sendLogged, so its exchange is
  // traced once however many times it proceeds.
  config.sendHook = dfp::DFPPAInterceptor(
      dfp::DFPPAInterceptorConfiguration(std::move(getDfpConfiguration), configuration->dfpProvider(),
                                         configuration->captchaProvider()),
      json);
  return std::make_shared<HttpClient>(std::move(config));
}

}  // namespace vornik::sdk::networking
