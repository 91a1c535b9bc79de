// Declared API operations: a host names an operation by method, path and markers, and calls it on
// the networking client's base URL and HTTP client.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/VornikDataResponse.h"
#include "vornik/shared/common/networking/HttpClient.h"
#include "vornik/shared/common/serialization/Serializer.h"
#include "vornik/shared/common/serialization/VornikDataResponseSerializer.h"

namespace vornik::sdk::networking {

/// Percent-encodes `text` for a URL path: letters, digits, "-", ".", "_", "~" and "/" stay, every
/// other byte becomes "%" and two upper-case hexadecimal digits.
VORNIK_SDK_EXPORT std::string encodeUrlPath(std::string_view text);

/// An operation of an API: method, path relative to the base URL (placeholders "{name}" are filled
/// from the call's path parameters, percent-encoded), and the markers its requests carry.
struct VORNIK_SDK_EXPORT ApiOperation {
  ApiOperation(std::string method, std::string path, Markers markers = {})
      : method(std::move(method)), path(std::move(path)), markers(std::move(markers)) {}
  std::string method;
  std::string path;
  Markers markers;
};

using PathParameters = std::map<std::string, std::string, std::less<>>;

/// Builds the request of `operation` on `baseUrl`. Raises InvalidArgumentException when a
/// placeholder has no parameter or a parameter has no placeholder.
VORNIK_SDK_EXPORT HttpRequestData buildApiRequest(const std::string& baseUrl, const ApiOperation& operation,
                                                  const PathParameters& pathParameters, RequestBody body);

/// A declared operation whose answer is the envelope {"data": T}. Cheap to copy; thread-safe.
template <class T>
class ApiCall {
 public:
  ApiCall(std::shared_ptr<const HttpClient> client, std::string baseUrl, ApiOperation operation,
          const serialization::Serializer<T>& serializer)
      : client_(std::move(client)), baseUrl_(std::move(baseUrl)), operation_(std::move(operation)),
        serializer_(&serializer) {}

  /// Sends the request through the client and reads the envelope with the client's JSON settings.
  /// Raises what HttpClient::execute and decodeBody raise.
  asio::awaitable<data::VornikDataResponse<T>> operator()(PathParameters pathParameters = {},
                                                          RequestBody body = EmptyContent{}) const {
    HttpRequestData request = buildApiRequest(baseUrl_, operation_, pathParameters, std::move(body));
    std::shared_ptr<const HttpClient> client = client_;
    const serialization::Serializer<T>* serializer = serializer_;
    HttpCall call = co_await client->execute(std::move(request));
    co_return client->decodeBody(call, serialization::dataResponseSerializer(*serializer));
  }

  const ApiOperation& operation() const { return operation_; }

 private:
  std::shared_ptr<const HttpClient> client_;
  std::string baseUrl_;
  ApiOperation operation_;
  const serialization::Serializer<T>* serializer_;
};

/// Builder of API objects on one base URL and HTTP client.
class VORNIK_SDK_EXPORT ApiFactory {
 public:
  ApiFactory(std::string baseUrl, std::shared_ptr<const HttpClient> client);

  /// An operation answering {"data": T}, read with `serializer` (which must outlive the call; the
  /// process-wide serializers do).
  template <class T>
  ApiCall<T> create(ApiOperation operation, const serialization::Serializer<T>& serializer) const {
    return ApiCall<T>(client_, baseUrl_, std::move(operation), serializer);
  }

  /// "https://" + host + "/".
  const std::string& baseUrl() const { return baseUrl_; }
  const std::shared_ptr<const HttpClient>& httpClient() const { return client_; }

 private:
  std::string baseUrl_;
  std::shared_ptr<const HttpClient> client_;
};

}  // namespace vornik::sdk::networking
