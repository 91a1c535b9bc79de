#include "vornik/shared/common/networking/VornikHttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string_view>
#include <utility>

#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/foundation/UUID.h"
#include "vornik/shared/common/dfp/DFPPAInterceptor.h"
#include "vornik/shared/common/dfp/JsonObjectEditor.h"

namespace vornik::sdk::networking {
namespace {

// User name: the public token; password: the session token, or the public token again.
asio::awaitable<std::optional<BasicAuthCredentials>> supplyCredentials(
    std::shared_ptr<const data::VornikClientConfigurationInternal> configuration, SessionTokenSupplier getSessionToken) {
  const std::string publicToken = configuration->tokenInfo()->publicToken();
  std::optional<std::string> sessionToken = co_await getSessionToken();
  co_return BasicAuthCredentials(publicToken, sessionToken.value_or(publicToken));
}

}  // namespace

VornikCredentialProvider::VornikCredentialProvider(CredentialSupplier credentials)
    : credentials_(std::move(credentials)) {}

bool VornikCredentialProvider::sendWithoutRequest(const HttpRequestData& /*request*/) const { return true; }

bool VornikCredentialProvider::sendWithoutRequest() const {
  throw platform::IllegalStateException(std::string("Deprecated"));
}

bool VornikCredentialProvider::isApplicable(const std::optional<std::string>& /*challenge*/) const { return true; }

asio::awaitable<void> VornikCredentialProvider::addRequestHeaders(HttpRequestData& request,
                                                                  const std::optional<std::string>& /*challenge*/) {
  const std::optional<BasicAuthCredentials> credentials = co_await credentials_();
  if (!credentials) co_return;
  request.headers.set("Authorization",
                      "Basic " + platform::base64Encode(credentials->username + ":" + credentials->password));
}

asio::awaitable<bool> VornikCredentialProvider::refreshToken(const platform::net::HttpResponse& /*response*/) {
  co_return true;
}

std::string vornikUserAgent(data::ClientPlatformType platform) {
  std::string name(data::name(platform));
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::string(kSdkIdentifier) + "/" + kSdkVersion + "-" + name;
}

namespace {

// The client-information text around the two ids that change with every request, built once per
// configuration (which is immutable): the text is head + event id + middle + persistent id + tail.
class SdkClientTemplate {
 public:
  explicit SdkClientTemplate(const data::VornikClientConfigurationInternal& configuration) {
    const data::DeviceInfo& device = *configuration.deviceInfo();
    // Values are written as JSON strings: a quote, a backslash or a line break in one of them
    // (a time zone, a device model, ...) must not break the JSON; plain text stays as it is.
    auto member = [](std::string& out, int indent, const char* key, std::string_view value, bool comma) {
      out.append(static_cast<std::size_t>(indent), ' ');
      out += '"';
      out += key;
      out += "\": ";
      out += dfp::detail::quoteJsonString(value);
      if (comma) out += ',';
      out += '\n';
    };
    head_ = "{\n";
    member(head_, 2, "app_session_id", configuration.appSessionId(), true);
    member(head_, 2, "timezone", configuration.timezone(), true);
    head_ += "  \"event_id\": \"event-id-";
    tail_ = "\",\n  \"sdk\": {\n";
    member(tail_, 7, "identifier", kSdkIdentifier, true);
    member(tail_, 7, "version", kSdkVersion, false);
    tail_ += "  },\n";
    tail_ += "  \"app\": {\n";
    member(tail_, 7, "identifier", device.applicationPackageName(), true);
    member(tail_, 7, "version", device.applicationVersion(), false);
    tail_ += "  },\n";
    tail_ += "  \"os\":  {\n";
    member(tail_, 7, "identifier", device.osName(), true);
    member(tail_, 7, "version", device.osVersion(), false);
    tail_ += "  },\n";
    tail_ += "  \"device\":  {\n";
    member(tail_, 7, "model", device.deviceName(), true);
    member(tail_, 7, "screen_size", device.screenSize(), false);
    tail_ += "  }\n";
    tail_ += "}";
    // Base64 of a prefix whose length is a multiple of three is a prefix of the whole Base64.
    headEncodedLength_ = head_.size() - head_.size() % 3;
    headEncoded_ = platform::base64Encode(std::string_view(head_).substr(0, headEncodedLength_));
  }

  std::string text(std::string_view eventId, std::string_view persistentId) const {
    std::string out;
    out.reserve(head_.size() + eventId.size() + kMiddle.size() + persistentId.size() + tail_.size());
    out += head_;
    appendIds(out, eventId, persistentId);
    return out;
  }

  std::string header(std::string_view eventId, std::string_view persistentId) const {
    std::string rest(std::string_view(head_).substr(headEncodedLength_));
    rest.reserve(rest.size() + eventId.size() + kMiddle.size() + persistentId.size() + tail_.size());
    appendIds(rest, eventId, persistentId);
    return headEncoded_ + platform::base64Encode(rest);
  }

 private:
  static constexpr std::string_view kMiddle = "\",\n  \"persistent_id\": \"persistent-id-";

  void appendIds(std::string& out, std::string_view eventId, std::string_view persistentId) const {
    out += eventId;
    out += kMiddle;
    out += persistentId;
    out += tail_;
  }

  std::string head_;
  std::string tail_;
  std::size_t headEncodedLength_ = 0;
  std::string headEncoded_;
};

}  // namespace

std::string sdkClientInformation(const data::VornikClientConfigurationInternal& configuration,
                                 const std::string& eventId, const std::string& persistentId) {
  return SdkClientTemplate(configuration).text(eventId, persistentId);
}

std::string sdkClientHeader(const data::VornikClientConfigurationInternal& configuration) {
  return SdkClientTemplate(configuration).header(platform::randomUUIDString(), platform::randomUUIDString());
}

std::shared_ptr<HttpClient> getVornikHttpClient(
    std::shared_ptr<const data::VornikClientConfigurationInternal> configuration, SessionTokenSupplier getSessionToken,
    DfpConfigurationSupplier getDfpConfiguration, std::shared_ptr<platform::net::HttpTransport> transport) {
  using std::chrono::milliseconds;
  auto json = std::make_shared<const serialization::Json>(serialization::Json::httpClient());

  HttpClientConfig config;
  config.expectSuccess = true;
  config.json = json;
  config.timeouts = platform::net::HttpTimeouts(milliseconds(30000), milliseconds(10000), milliseconds(10000));
  config.userAgent = vornikUserAgent(configuration->platform());
  config.defaultRequest = [client = std::make_shared<const SdkClientTemplate>(*configuration)](HttpRequestData& request) {
    request.headers.set("Content-Type", "application/json");
    request.headers.set("X-SDK-CLIENT", client->header(platform::randomUUIDString(), platform::randomUUIDString()));
  };
  config.auth = std::make_shared<VornikCredentialProvider>(
      [configuration, getSessionToken = std::move(getSessionToken)]() {
        return supplyCredentials(configuration, getSessionToken);
      });
  config.logging = true;
  config.sendHook = dfp::DFPPAInterceptor(
      dfp::DFPPAInterceptorConfiguration(std::move(getDfpConfiguration), configuration->dfpProvider(),
                                         configuration->captchaProvider()),
      json);
  config.transport = std::move(transport);
  return std::make_shared<HttpClient>(std::move(config));
}

}  // namespace vornik::sdk::networking
