/*
 * Sends each request through a fixed pipeline: execute adds the Accept, User-Agent and
 * default-request edits, sendWithAuth adds credentials and may send once more after a 401, and
 * sendLogged traces the exchange before handing it to the send hook or straight to sendToEngine,
 * which builds the wire request and awaits the transport. Each step takes the request by value and
 * yields an HttpCall that pairs the request with its response. The client's only state is its
 * configuration, which is set in the constructor and only read by the const methods afterwards.
 * Reading a body as JSON first passes requireJsonAnswer's Content-Type check.
 */
#include "vornik/shared/common/networking/HttpClient.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cctype>

#include "vornik/shared/common/networking/ResponseException.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::sdk::networking {
namespace {

// Serves both as the Accept value and as the type/subtype that an answer must match to be decoded.
constexpr std::string_view kJsonContentType = "application/json";

// The logger of HTTP traffic. A host may register its own logger under this name before the
// first request; otherwise lines go to standard error at the lowest level, hidden by default.
spdlog::logger& networkLogger() {
  // Never destroyed: requests on dispatcher threads log while the process exits.
  static const vornik::platform::NoDestructor<std::shared_ptr<spdlog::logger>> logger([] {
    constexpr const char* kName = "VornikNetworkingClient";
    // A logger the host registered first wins, so the host's sinks and level apply.
    if (auto existing = spdlog::get(kName)) return existing;
    auto created = std::make_shared<spdlog::logger>(kName, std::make_shared<spdlog::sinks::stderr_sink_mt>());
    // Registration throws when the name was taken between the lookup above and this call, for
    // instance by another thread.
    try {
      spdlog::register_logger(created);
    } catch (const spdlog::spdlog_ex&) {
      // Registered by the host meanwhile: use theirs.
      if (auto existing = spdlog::get(kName)) return existing;
    }
    // If the name is taken but no logger can be found under it, the unregistered logger still
    // logs.
    return created;
  }());
  // Two dereferences: the NoDestructor wrapper, then the shared_ptr inside it.
  return **logger;
}

// Encodes pairs as a form body, for example {{"a b", "x/y"}} gives "a+b=x%2Fy"; no fields give an
// empty string.
std::string formUrlEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto encode = [](std::string& out, std::string_view text) {
    for (const char ch : text) {
      // std::isalnum needs a value in unsigned char range, so bytes above 0x7F must not reach it
      // as negative chars.
      const auto c = static_cast<unsigned char>(ch);
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        // High nibble, then low nibble: '/' (0x2F) gives "%2F". Each byte of a multibyte UTF-8
        // character becomes its own triplet.
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
    }
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    // The separator goes only between pairs, never before the first.
    if (!out.empty()) out += '&';
    encode(out, name);
    out += '=';
    encode(out, value);
  }
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

OperationMarker::~OperationMarker() = default;
AuthProvider::~AuthProvider() = default;

std::string NoTransformationFoundException::qualifiedName() const {
  return "com.vornik.sdk.networking.NoTransformationFoundException";
}

// Drops parameters after ';' and surrounding blanks before comparing: "Application/JSON;
// charset=UTF-8" matches "application/json". Without ';', find yields npos and the whole value is
// compared.
bool contentTypeMatches(std::string_view contentType, std::string_view typeAndSubtype) {
  const auto semicolon = contentType.find(';');
  return platform::net::equalsIgnoringCase(trim(contentType.substr(0, semicolon)), typeAndSubtype);
}

HttpRequestData::HttpRequestData(std::string method, std::string url, RequestBody body, Markers markers)
    : method(std::move(method)), url(std::move(url)), body(std::move(body)), markers(std::move(markers)) {}

HttpClient::HttpClient(HttpClientConfig config) : config_(std::move(config)) {
  // Falls back to the engine's transport when the configuration gives none.
  if (!config_.transport) config_.transport = platform::net::engineTransport();
}

const serialization::Json& HttpClient::json() const {
  return config_.json ? *config_.json : serialization::Json::httpClient();
}

void HttpClient::requireJsonAnswer(const HttpCall& call) const {
  const auto contentType = call.response.headers.get("Content-Type");
  // A missing header counts as not JSON; the message then shows "none".
  if (!contentType || !contentTypeMatches(*contentType, kJsonContentType)) {
    throw NoTransformationFoundException("The answer to " + call.request.method + " " + call.request.url +
                                         " is not JSON (Content-Type: " + contentType.value_or("none") + ")");
  }
}

asio::awaitable<HttpCall> HttpClient::execute(HttpRequestData request) const {
  // Adds Accept only if the caller set none. User-Agent is set over any earlier value, and
  // defaultRequest runs last, so it can override both.
  if (config_.json && !request.headers.contains("Accept")) request.headers.add("Accept", std::string(kJsonContentType));
  if (!config_.userAgent.empty()) request.headers.set("User-Agent", config_.userAgent);
  if (config_.defaultRequest) config_.defaultRequest(request);

  HttpCall call = co_await sendWithAuth(std::move(request));
  // Checked on the final call, after any repeat, so a 401 that survives the repeat raises
  // ClientRequestException.
  if (config_.expectSuccess && call.response.status >= 300) {
    throwResponseException(std::move(call.response), call.request.method, call.request.url);
  }
  co_return call;
}

asio::awaitable<HttpCall> HttpClient::sendWithAuth(HttpRequestData request) const {
  if (!config_.auth) co_return co_await sendLogged(std::move(request));

  // The first attempt gets its own copy, so the repeat starts from the request without the first
  // credentials.
  HttpRequestData first = request;
  if (config_.auth->sendWithoutRequest(first)) co_await config_.auth->addRequestHeaders(first, std::nullopt);
  HttpCall call = co_await sendLogged(std::move(first));
  // A request already marked as a repeat is never sent a third time.
  if (call.response.status != 401 || request.isRepeat) co_return call;

  const auto challenge = call.response.headers.get("WWW-Authenticate");
  if (!config_.auth->isApplicable(challenge)) co_return call;
  if (!co_await config_.auth->refreshToken(call.response)) co_return call;

  // One repeat, with the credentials computed anew; its answer is final.
  request.isRepeat = true;
  // The repeat's credentials are computed anew, with the challenge passed in; its answer comes
  // back even if it is another 401.
  co_await config_.auth->addRequestHeaders(request, challenge);
  co_return co_await sendLogged(std::move(request));
}

asio::awaitable<HttpCall> HttpClient::sendLogged(HttpRequestData request) const {
  // Method and URL are copied up front because the request is moved into the hook or the engine
  // before the response line is written.
  const bool log = config_.logging;
  std::string method;
  std::string url;
  if (log) {
    method = request.method;
    url = request.url;
    networkLogger().trace("REQUEST: {}\nMETHOD: {}", url, method);
  }
  // An optional holds the result because HttpCall has no default constructor and each branch
  // produces it with its own co_await.
  std::optional<HttpCall> call;
  if (config_.sendHook) {
    // The hook's proceed goes straight to the engine, skipping auth and logging, so each proceed
    // is one network send while only the outer exchange is traced.
    Sender toEngine = [this](HttpRequestData next) { return sendToEngine(std::move(next)); };
    call.emplace(co_await config_.sendHook(std::move(request), std::move(toEngine)));
  } else {
    call.emplace(co_await sendToEngine(std::move(request)));
  }
  if (log) networkLogger().trace("RESPONSE: {}\nMETHOD: {}\nFROM: {}", call->response.status, method, url);
  co_return std::move(*call);
}

asio::awaitable<HttpCall> HttpClient::sendToEngine(HttpRequestData request) const {
  platform::net::HttpRequest wire(request.method, request.url);
  // The header's Content-Type is held aside and left out of the copied headers, so the wire
  // request carries at most one.
  std::optional<std::string> contentType = request.headers.get("Content-Type");
  for (const auto& field : request.headers) {
    if (!platform::net::equalsIgnoringCase(field.name, "Content-Type")) wire.headers.add(field.name, field.value);
  }
  // The body's own content type wins over a "Content-Type" header; one is sent.
  std::visit(
      [&](const auto& body) {
        using Body = std::decay_t<decltype(body)>;
        // EmptyContent matches no branch, so a bodiless request keeps the Content-Type its headers
        // set.
        if constexpr (std::is_same_v<Body, TextContent>) {
          wire.setBodyText(body.text);
          contentType = body.contentType;
        } else if constexpr (std::is_same_v<Body, ByteArrayContent>) {
          wire.body = body.bytes;
          contentType = body.contentType;
        } else if constexpr (std::is_same_v<Body, FormContent>) {
          wire.setBodyText(formUrlEncode(body.fields));
          contentType = "application/x-www-form-urlencoded";
        }
      },
      request.body);
  // No Content-Type at all when neither the headers nor the body named one.
  if (contentType) wire.headers.add("Content-Type", *contentType);
  wire.timeouts = config_.timeouts;

  platform::net::HttpResponse response = co_await config_.transport->send(std::move(wire));
  // The call keeps the request as it entered this step, not the wire form, so a body's content
  // type does not appear in its headers.
  co_return HttpCall(std::move(request), std::move(response));
}

}  // namespace vornik::sdk::networking
