// The SDK's HTTP client: a fixed pipeline of plugins over the process-wide HTTP engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/net/HttpHeaders.h"
#include "vornik/platform/net/HttpRequest.h"
#include "vornik/platform/net/HttpResponse.h"
#include "vornik/shared/common/serialization/Json.h"

namespace vornik::sdk::networking {

/// A marker that an API operation carries to its requests (see DFPPAEnabled).
class VORNIK_SDK_EXPORT OperationMarker {
 public:
  virtual ~OperationMarker();
};

using Markers = std::vector<std::shared_ptr<const OperationMarker>>;

/// A text body with its content type ("application/json; charset=UTF-8" and the like).
struct VORNIK_SDK_EXPORT TextContent {
  TextContent(std::string text, std::string contentType) : text(std::move(text)), contentType(std::move(contentType)) {}
  std::string text;
  std::string contentType;
};

/// A binary body with its content type.
struct VORNIK_SDK_EXPORT ByteArrayContent {
  ByteArrayContent(std::vector<std::uint8_t> bytes, std::string contentType)
      : bytes(std::move(bytes)), contentType(std::move(contentType)) {}
  std::vector<std::uint8_t> bytes;
  std::string contentType;
};

/// A URL-encoded form body.
struct VORNIK_SDK_EXPORT FormContent {
  explicit FormContent(std::vector<std::pair<std::string, std::string>> fields) : fields(std::move(fields)) {}
  std::vector<std::pair<std::string, std::string>> fields;
};

/// No body.
struct VORNIK_SDK_EXPORT EmptyContent {};

using RequestBody = std::variant<EmptyContent, TextContent, ByteArrayContent, FormContent>;

/// A request as it goes through the client's pipeline. A plain value: copy it to send it again.
struct VORNIK_SDK_EXPORT HttpRequestData {
  HttpRequestData(std::string method, std::string url, RequestBody body = EmptyContent{}, Markers markers = {});

  std::string method;
  /// Absolute URL.
  std::string url;
  platform::net::HttpHeaders headers;
  RequestBody body;
  /// Markers of the operation that made the request.
  Markers markers;
  /// Set by a plugin that repeats the request, so that it is not repeated again.
  bool isRepeat = false;

  /// True when one of the markers is of type `M`.
  template <class M>
  bool hasMarker() const {
    for (const auto& marker : markers) {
      if (dynamic_cast<const M*>(marker.get()) != nullptr) return true;
    }
    return false;
  }
};

/// A request and the answer it got.
struct VORNIK_SDK_EXPORT HttpCall {
  HttpCall(HttpRequestData request, platform::net::HttpResponse response)
      : request(std::move(request)), response(std::move(response)) {}
  HttpRequestData request;
  platform::net::HttpResponse response;
};

/// Sends a request further down the pipeline and yields the call.
using Sender = std::function<asio::awaitable<HttpCall>(HttpRequestData)>;
/// A send hook: sees each request just before the network, and may send it several times.
using SendHook = std::function<asio::awaitable<HttpCall>(HttpRequestData, Sender proceed)>;

/// A provider of the client's authentication: asked to add its header before each request it
/// applies to, and once more after a 401 answer.
class VORNIK_SDK_EXPORT AuthProvider {
 public:
  virtual ~AuthProvider();
  /// True when the header is added before the request is sent, without waiting for a challenge.
  virtual bool sendWithoutRequest(const HttpRequestData& request) const = 0;
  /// True when the provider answers the challenge of a 401 answer ("WWW-Authenticate"), if any.
  virtual bool isApplicable(const std::optional<std::string>& challenge) const = 0;
  /// Adds the provider's header to `request`.
  virtual asio::awaitable<void> addRequestHeaders(HttpRequestData& request,
                                                  const std::optional<std::string>& challenge) = 0;
  /// Called with a 401 answer; true when the request should be sent once more.
  virtual asio::awaitable<bool> refreshToken(const platform::net::HttpResponse& response) = 0;
};

/// The plugins of a client, in the order in which they act on a request.
struct VORNIK_SDK_EXPORT HttpClientConfig {
  HttpClientConfig() = default;

  /// Raise ResponseException for every final status of 300 and above.
  bool expectSuccess = false;
  /// Content negotiation: answers and bodies are JSON under these settings, and every request
  /// carries "Accept: application/json". Null: no negotiation.
  std::shared_ptr<const serialization::Json> json;
  platform::net::HttpTimeouts timeouts;
  /// Sent as "User-Agent" when not empty.
  std::string userAgent;
  /// Runs for every request, after the user agent.
  std::function<void(HttpRequestData&)> defaultRequest;
  std::shared_ptr<AuthProvider> auth;
  /// Logs method and URL of each request and the status of each answer.
  bool logging = false;
  /// The last step before the network.
  SendHook sendHook;
};

/// An HTTP client on the process-wide engine. Immutable once built; any number of requests may
/// run through it at once, from any thread.
class VORNIK_SDK_EXPORT HttpClient {
 public:
  explicit HttpClient(HttpClientConfig config);

  /// Runs `request` through the pipeline and yields the final call. Raises ResponseException for
  /// a final status of 300 or more when the client expects success, the engine's
  /// HttpTransportError for transport failures and time-outs, CancellationException when the
  /// awaiting task is cancelled, and whatever a plugin raises.
  asio::awaitable<HttpCall> execute(HttpRequestData request) const;

  /// The JSON settings of content negotiation (the API client's settings when none are set).
  const serialization::Json& json() const;

  /// Reads the answer's body as `T`. Raises NoTransformationFoundException when the answer is not
  /// JSON ("Content-Type" type and subtype "application/json"), and the serializer's decoding
  /// errors for a body it cannot read.
  template <class T>
  T decodeBody(const HttpCall& call, const serialization::Serializer<T>& serializer) const {
    requireJsonAnswer(call);
    return json().decodeFromString(serializer, call.response.bodyText());
  }

  /// A JSON body for `value` under the client's settings.
  template <class T>
  TextContent jsonBody(const serialization::Serializer<T>& serializer, const std::type_identity_t<T>& value) const {
    return TextContent(json().encodeToString(serializer, value), "application/json");
  }

  const HttpClientConfig& config() const { return config_; }

 private:
  void requireJsonAnswer(const HttpCall& call) const;
  asio::awaitable<HttpCall> sendWithAuth(HttpRequestData request) const;
  asio::awaitable<HttpCall> sendLogged(HttpRequestData request) const;
  asio::awaitable<HttpCall> sendToEngine(HttpRequestData request) const;

  HttpClientConfig config_;
};

/// An answer that is not JSON was to be read as a record.
class VORNIK_SDK_EXPORT NoTransformationFoundException : public platform::Throwable {
 public:
  using Throwable::Throwable;
  std::string qualifiedName() const override;
};

/// True when `contentType` names `type/subtype`, ignoring case and parameters such as a charset.
VORNIK_SDK_EXPORT bool contentTypeMatches(std::string_view contentType, std::string_view typeAndSubtype);

}  // namespace vornik::sdk::networking
