// Protection of marked requests: device-fingerprint telemetry ids and CAPTCHA tokens in the body,
// and one repeat when the server asks for a CAPTCHA.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/DFPConfiguration.h"
#include "vornik/shared/common/data/VornikError.h"
#include "vornik/shared/common/dfp/DFPProviders.h"
#include "vornik/shared/common/networking/HttpClient.h"

namespace vornik::sdk::dfp {

/// The marker of API operations whose requests are DFP-protected. All instances are equal.
class VORNIK_SDK_EXPORT DFPPAEnabled final : public networking::OperationMarker {
 public:
  friend bool operator==(const DFPPAEnabled&, const DFPPAEnabled&) { return true; }
  std::int32_t hash() const { return 0; }
};

/// A member of the error family without fields of its own. Nothing in the SDK raises it.
class VORNIK_SDK_EXPORT DFPNotConfiguredError final : public data::VornikError {
 public:
  std::string qualifiedName() const override;
};

/// Settings of the interceptor.
struct VORNIK_SDK_EXPORT DFPPAInterceptorConfiguration {
  DFPPAInterceptorConfiguration();
  DFPPAInterceptorConfiguration(std::function<data::DFPConfiguration()> getDfpConfiguration,
                                std::shared_ptr<DFPProvider> dfpProvider,
                                std::shared_ptr<CAPTCHAProvider> captchaProvider);

  /// Read for every marked request. Default: disabled, mode OBSERVATION.
  std::function<data::DFPConfiguration()> getDfpConfiguration;
  std::shared_ptr<DFPProvider> dfpProvider;
  std::shared_ptr<CAPTCHAProvider> captchaProvider;
};

/// Reads a failed answer as the API's error body, or nothing.
using ErrorReader = std::function<std::optional<data::VornikAPIError>(const networking::HttpCall&)>;

/// Body field names and the error type that asks for a CAPTCHA.
inline constexpr const char kTelemetryIdField[] = "dfp_telemetry_id";
inline constexpr const char kCaptchaTokenField[] = "captcha_token";
inline constexpr const char kCaptchaRequiredErrorType[] = "captcha_required";

/// The send hook of the interceptor: `handlePotentialDFPPARequest` with `configuration` and an
/// error reader that decodes the body under `json` (answers that are not JSON read as nothing).
VORNIK_SDK_EXPORT networking::SendHook DFPPAInterceptor(DFPPAInterceptorConfiguration configuration,
                                                        std::shared_ptr<const serialization::Json> json);

/// Handles one outgoing request: unmarked requests and bodies that are not text go out unchanged;
/// marked text bodies get a telemetry id and/or a CAPTCHA token as the DFP configuration says;
/// in DECISIONING mode a failed answer whose error type is "captcha_required" makes one repeat
/// with a new telemetry id and, when the CAPTCHA provider is configured, a token. Raises what the
/// providers, `addProperties` and `proceed` raise.
VORNIK_SDK_EXPORT asio::awaitable<networking::HttpCall> handlePotentialDFPPARequest(
    networking::HttpRequestData request, DFPPAInterceptorConfiguration configuration, networking::Sender proceed,
    ErrorReader readError);

/// The body with "dfp_telemetry_id" set to a new telemetry id (JSON null without a provider).
VORNIK_SDK_EXPORT asio::awaitable<networking::TextContent> setTelemetryID(networking::TextContent body,
                                                                           std::shared_ptr<DFPProvider> dfpProvider);

/// The body with "captcha_token" set when the provider is present and configured; otherwise the
/// body passes through addProperties with no property.
VORNIK_SDK_EXPORT asio::awaitable<networking::TextContent> setCAPTCHAToken(
    networking::TextContent body, std::shared_ptr<CAPTCHAProvider> captchaProvider);

/// For a JSON body ("application/json", parameters ignored): the object with each property set
/// in order (an existing key keeps its place) written compactly, with the content type
/// "application/json". Any other body is returned unchanged. Raises InvalidArgumentException
/// when the JSON is not an object and JsonDecodingException when it is not JSON.
VORNIK_SDK_EXPORT networking::TextContent addProperties(
    const networking::TextContent& body, const std::vector<std::pair<std::string, std::optional<std::string>>>& properties);

/// A copy of `request` (URL, method, headers, markers and body).
VORNIK_SDK_EXPORT networking::HttpRequestData prepareRequest(const networking::HttpRequestData& request);

}  // namespace vornik::sdk::dfp
