/*
 * Rewrites the JSON bodies of requests marked DFPPAEnabled before they are sent. Depending on the
 * DFP configuration read for each request, it adds a device-fingerprint telemetry id, a CAPTCHA
 * token or both. DFPPAInterceptor packs the configuration and an error reader into a send hook,
 * and each call runs handlePotentialDFPPARequest. That function fetches values through
 * setTelemetryID and setCAPTCHAToken and edits the body through addProperties and the JSON object
 * editor. In DECISIONING mode, a failed answer that decodes as a captcha_required API error
 * triggers exactly one resend from a fresh copy of the original request.
 */
#include "vornik/shared/common/dfp/DFPPAInterceptor.h"

#include <new>
#include <utility>

#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/dfp/JsonObjectEditor.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/shared/common/serialization/VornikAPIErrorSerializer.h"

namespace vornik::sdk::dfp {

using networking::HttpCall;
using networking::HttpRequestData;
using networking::TextContent;

CAPTCHAProvider::~CAPTCHAProvider() = default;
DFPProvider::~DFPProvider() = default;

std::string DFPNotConfiguredError::qualifiedName() const { return "com.vornik.sdk.dfp.DFPNotConfiguredError"; }

// The default reads DFP as disabled in OBSERVATION mode and leaves both providers null, so only
// the CAPTCHA path runs, and it adds nothing.
DFPPAInterceptorConfiguration::DFPPAInterceptorConfiguration()
    : getDfpConfiguration([] { return data::DFPConfiguration(false, data::DFPProtectedAuthMode::OBSERVATION); }) {}

DFPPAInterceptorConfiguration::DFPPAInterceptorConfiguration(std::function<data::DFPConfiguration()> getDfpConfiguration,
                                                             std::shared_ptr<DFPProvider> dfpProvider,
                                                             std::shared_ptr<CAPTCHAProvider> captchaProvider)
    : getDfpConfiguration(std::move(getDfpConfiguration)),
      dfpProvider(std::move(dfpProvider)),
      captchaProvider(std::move(captchaProvider)) {}

// The content type is matched ignoring parameters. A match is re-emitted compactly with its type
// reset to plain "application/json"; for example, "application/json; charset=UTF-8" loses its
// charset. The editor's two failures are mapped to the SDK's exception types.
TextContent addProperties(const TextContent& body,
                          const std::vector<std::pair<std::string, std::optional<std::string>>>& properties) {
  // Any other type, text/plain included, is returned exactly as it came, content type and all.
  if (!networking::contentTypeMatches(body.contentType, "application/json")) return body;
  try {
    return TextContent(detail::addJsonProperties(body.text, properties), "application/json");
  } catch (const detail::JsonNotAnObject&) {
    throw platform::InvalidArgumentException(std::string("The JSON body of a protected request is not a JSON object"));
  } catch (const detail::JsonSyntaxError& e) {
    throw serialization::JsonDecodingException(e.what());
  }
}

asio::awaitable<TextContent> setTelemetryID(TextContent body, std::shared_ptr<DFPProvider> dfpProvider) {
  std::optional<std::string> telemetryId;
  // Without a provider the id stays empty and is written as JSON null. The provider is asked even
  // when the body turns out not to be JSON.
  if (dfpProvider) telemetryId = co_await dfpProvider->getTelemetryId();
  co_return addProperties(body, {{kTelemetryIdField, std::move(telemetryId)}});
}

asio::awaitable<TextContent> setCAPTCHAToken(TextContent body, std::shared_ptr<CAPTCHAProvider> captchaProvider) {
  std::vector<std::pair<std::string, std::optional<std::string>>> properties;
  if (captchaProvider && captchaProvider->isConfigured()) {
    std::string token = co_await captchaProvider->getCAPTCHAToken();
    properties.emplace_back(kCaptchaTokenField, std::move(token));
  }
  // Runs even with no property, so a JSON body is still validated and compacted, and a malformed
  // one still raises.
  co_return addProperties(body, properties);
}

HttpRequestData prepareRequest(const HttpRequestData& request) { return request; }

asio::awaitable<HttpCall> handlePotentialDFPPARequest(HttpRequestData request,
                                                      DFPPAInterceptorConfiguration configuration,
                                                      networking::Sender proceed, ErrorReader readError) {
  // Unmarked requests go out untouched, and no provider is asked.
  if (!request.hasMarker<DFPPAEnabled>()) co_return co_await proceed(std::move(request));

  HttpRequestData working = prepareRequest(request);
  const auto* text = std::get_if<TextContent>(&working.body);
  // Form, empty and other non-text bodies go out unchanged, again without asking any provider.
  if (text == nullptr) co_return co_await proceed(std::move(working));
  // Copied because working is moved into proceed and its body is replaced.
  const TextContent incoming = *text;

  // Read once per request, so a changed configuration applies from the next marked request on.
  const data::DFPConfiguration dfp = configuration.getDfpConfiguration();
  if (!dfp.dfpProtectedAuthEnabled()) {
    working.body = co_await setCAPTCHAToken(incoming, configuration.captchaProvider);
    co_return co_await proceed(std::move(working));
  }
  if (dfp.dfpProtectedAuthMode() == data::DFPProtectedAuthMode::OBSERVATION) {
    // The id is appended before the token, so it comes first in the body.
    TextContent withTelemetry = co_await setTelemetryID(incoming, configuration.dfpProvider);
    working.body = co_await setCAPTCHAToken(std::move(withTelemetry), configuration.captchaProvider);
    co_return co_await proceed(std::move(working));
  }

  // DECISIONING: a telemetry id only, and one repeat when the server asks for a CAPTCHA.
  working.body = co_await setTelemetryID(incoming, configuration.dfpProvider);
  HttpCall first = co_await proceed(std::move(working));
  // Any status from 200 to 299 counts as success and is returned, even with a captcha_required
  // body.
  if (first.response.status >= 200 && first.response.status <= 299) co_return first;
  const std::optional<data::VornikAPIError> error = readError(first);
  // Answers that are not JSON, bodies that do not decode and other error types all return the
  // first answer as it is.
  if (!error || error->errorType() != kCaptchaRequiredErrorType) co_return first;

  // request is still intact because only working was moved. The repeat fetches a fresh telemetry
  // id and adds a token when the provider is configured. Its answer is final whatever its status.
  HttpRequestData second = prepareRequest(request);
  TextContent withTelemetry = co_await setTelemetryID(incoming, configuration.dfpProvider);
  second.body = co_await setCAPTCHAToken(std::move(withTelemetry), configuration.captchaProvider);
  co_return co_await proceed(std::move(second));
}

networking::SendHook DFPPAInterceptor(DFPPAInterceptorConfiguration configuration,
                                      std::shared_ptr<const serialization::Json> json) {
  // Shared so that the hook holds only a pointer; *shared is still copied into each coroutine's
  // configuration parameter.
  auto shared = std::make_shared<const DFPPAInterceptorConfiguration>(std::move(configuration));
  // Reads an error only from JSON answers, decoding with the given settings or, when json is null,
  // the HTTP client defaults. Every failure except bad_alloc reads as no error, so a bad error
  // body leaves the first answer to be returned.
  ErrorReader readError = [json = std::move(json)](const HttpCall& call) -> std::optional<data::VornikAPIError> {
    try {
      const auto contentType = call.response.headers.get("Content-Type");
      if (!contentType || !networking::contentTypeMatches(*contentType, "application/json")) return std::nullopt;
      const auto& settings = json ? *json : serialization::Json::httpClient();
      return settings.decodeFromString(serialization::VornikAPIErrorSerializer::instance(), call.response.bodyText());
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      return std::nullopt;
    }
  };
  // Not a coroutine itself: the coroutine gets its own copies, whatever happens to the hook.
  return [shared, readError = std::move(readError)](HttpRequestData request, networking::Sender proceed) {
    // readError is copied, not moved, because the hook may run many times.
    return handlePotentialDFPPARequest(std::move(request), *shared, std::move(proceed), readError);
  };
}

}  // namespace vornik::sdk::dfp
