// The HTTP client of the authentication API: headers, credentials, time limits and protection.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/DFPConfiguration.h"
#include "vornik/shared/common/data/VornikClientConfigurationInternal.h"
#include "vornik/shared/common/networking/HttpClient.h"

namespace vornik::sdk::networking {

/// SDK identifier and version sent in the user agent and the client-information header.
inline constexpr const char kSdkIdentifier[] = "vornik-multiplatform";
inline constexpr const char kSdkVersion[] = "1.1.0";

/// Yields the current session token, or nothing when there is no session. Called once for every
/// request sent, possibly from several requests at once.
using SessionTokenSupplier = std::function<asio::awaitable<std::optional<std::string>>()>;
/// Yields the current DFP configuration; called for every protected request.
using DfpConfigurationSupplier = std::function<data::DFPConfiguration()>;

/// Basic credentials.
struct VORNIK_SDK_EXPORT BasicAuthCredentials {
  BasicAuthCredentials(std::string username, std::string password)
      : username(std::move(username)), password(std::move(password)) {}
  std::string username;
  std::string password;
};

/// Basic authentication from an asynchronous supplier of credentials, asked before every request
/// and once more after a 401 answer.
class VORNIK_SDK_EXPORT VornikCredentialProvider final : public AuthProvider {
 public:
  using CredentialSupplier = std::function<asio::awaitable<std::optional<BasicAuthCredentials>>()>;

  explicit VornikCredentialProvider(CredentialSupplier credentials);

  /// True for every request: the header goes out without waiting for a challenge.
  bool sendWithoutRequest(const HttpRequestData& request) const override;
  /// The deprecated form without a request: always raises IllegalStateException("Deprecated").
  [[noreturn]] bool sendWithoutRequest() const;
  /// True for any challenge, also none.
  bool isApplicable(const std::optional<std::string>& challenge) const override;
  /// Sets "Authorization: Basic base64(user:password)", replacing an earlier value; adds nothing
  /// when the supplier yields nothing. Raises what the supplier raises.
  asio::awaitable<void> addRequestHeaders(HttpRequestData& request,
                                          const std::optional<std::string>& challenge) override;
  /// True, doing nothing else.
  asio::awaitable<bool> refreshToken(const platform::net::HttpResponse& response) override;

 private:
  CredentialSupplier credentials_;
};

/// Builds the client of the authentication API on the process-wide engine: it expects success,
/// negotiates JSON under the API client's settings, limits time (request 30 s, connect 10 s,
/// socket 10 s), sends the user agent, "Content-Type: application/json", a fresh "X-SDK-CLIENT"
/// and Basic credentials (public token, and the session token or the public token again), logs
/// traffic, and protects marked requests last. The configuration is read afresh for every request.
/// Does no I/O and does not fail.
VORNIK_SDK_EXPORT std::shared_ptr<HttpClient> getVornikHttpClient(
    std::shared_ptr<const data::VornikClientConfigurationInternal> configuration, SessionTokenSupplier getSessionToken,
    DfpConfigurationSupplier getDfpConfiguration);

/// "vornik-multiplatform/1.1.0-" and the platform's name in lower case.
VORNIK_SDK_EXPORT std::string vornikUserAgent(data::ClientPlatformType platform);

/// The client-information text before Base64: 22 lines, no line feed at the end.
VORNIK_SDK_EXPORT std::string sdkClientInformation(const data::VornikClientConfigurationInternal& configuration,
                                                   const std::string& eventId, const std::string& persistentId);

/// The value of "X-SDK-CLIENT": Base64 of the client information with two new random UUIDs.
VORNIK_SDK_EXPORT std::string sdkClientHeader(const data::VornikClientConfigurationInternal& configuration);

}  // namespace vornik::sdk::networking
