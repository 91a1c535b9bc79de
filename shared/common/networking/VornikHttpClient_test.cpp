/*
 * Tests the HTTP client that getVornikHttpClient builds, against a local fake HTTPS API. Each test
 * queues canned answers on FakeAuthApi, sends requests through runBlocking on the IO dispatcher,
 * then inspects what the fake server recorded. The fixture's client() supplies a session-token
 * reader that counts its calls in sessionReads, and a fixed DFP configuration, so tests can see
 * how often credentials are fetched. The cases cover the common headers and the base64
 * client-information JSON, Basic credentials, the single repeat after a 401, mapping statuses to
 * exception classes, DFP telemetry in protected bodies, default time limits and transport
 * failures.
 */
#include "vornik/shared/common/networking/VornikHttpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/platform/net/HttpTransportError.h"
#include "vornik/shared/common/dfp/DFPPAInterceptor.h"
#include "vornik/shared/common/networking/ResponseException.h"
#include "vornik/testing/FakeAuthApi.h"
#include "vornik/DeploymentSettings.h"

namespace vornik::sdk::networking {
namespace {

using platform::async::runBlocking;
using platform::dispatch::ioDispatcher;
using testing::FakeAnswer;
using testing::FakeAuthApi;

// The public token prefix plus a fixed suffix. With no session token it serves as both user name
// and password in the Basic credentials.
const std::string kToken = std::string(deployment::kPublicTokenPrefix) + "test-3fa85f64-5717-4562-b3fc-2c963f66afa6";

// Only the platform and the DFP provider vary. The app, OS, device, app session and time zone
// values here are the ones the client-header test expects line by line.
std::shared_ptr<const data::VornikClientConfigurationInternal> makeConfiguration(
    data::ClientPlatformType platform = data::ClientPlatformType::IOS,
    std::shared_ptr<dfp::DFPProvider> dfpProvider = nullptr) {
  return std::make_shared<const data::VornikClientConfigurationInternal>(
      kToken, std::make_shared<const data::EndpointOptions>("t.example", "l.example", "d.example"), 5,
      std::make_shared<const data::DeviceInfo>("com.example.app", "2.3", "Linux", "Version 6.1", "pc", "(390.0,844.0)"),
      std::make_shared<const data::PublicTokenInfo>(kToken, true), "app-session", "Europe/Paris", nullptr, platform,
      nullptr, std::move(dfpProvider), nullptr, nullptr, nullptr, nullptr);
}

class VornikHttpClientTest : public ::testing::Test {
 protected:
  // Runs once per suite, before any request, so that the shared engine accepts the fake server's
  // certificate authority for HTTPS.
  static void SetUpTestSuite() {
    platform::net::HttpEngine::shared().setExtraCaFile(testing::TestCertificateAuthority::shared().caCertificateFile());
  }

  // The session reader increments sessionReads on every call and yields the fixed sessionToken. By
  // default there is no session token, and DFP is off in observation mode.
  std::shared_ptr<HttpClient> client(std::optional<std::string> sessionToken = std::nullopt,
                                     data::DFPConfiguration dfp = data::DFPConfiguration(false, data::DFPProtectedAuthMode::OBSERVATION),
                                     std::shared_ptr<dfp::DFPProvider> dfpProvider = nullptr) {
    return getVornikHttpClient(
        makeConfiguration(data::ClientPlatformType::IOS, std::move(dfpProvider)),
        [this, sessionToken]() -> asio::awaitable<std::optional<std::string>> {
          ++sessionReads;
          co_return sessionToken;
        },
        [dfp] { return dfp; });
  }

  // Blocks for up to 30 s. Any exception raised by execute reaches the test as a normal throw.
  HttpCall send(const HttpClient& http, HttpRequestData request) {
    return runBlocking(ioDispatcher(), http.execute(std::move(request)), std::chrono::seconds(30));
  }

  FakeAuthApi api;
  // Atomic because the session reader runs on the IO dispatcher while the test thread reads the
  // count.
  std::atomic<int> sessionReads{0};
};

// Splits on '\n' with getline, so a trailing newline adds no empty line and a last line without
// one is still kept.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// An absent header is decoded as an empty input. Any decoding failure gives an empty string, which
// then fails the brace checks.
std::string decodeClientHeader(const testing::RecordedRequest& request) {
  const auto bytes = platform::base64Decode(request.header("X-SDK-CLIENT").value_or(""));
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The configuration carries quotes, a backslash, a newline, a tab and a 0x01 byte. The output must
// parse back to exactly these values and still keep the fixed 22-line layout.
TEST(SdkClientInformationTest, ValuesAreWrittenAsJsonStrings) {
  const auto configuration = std::make_shared<const data::VornikClientConfigurationInternal>(
      kToken, std::make_shared<const data::EndpointOptions>("t.example", "l.example", "d.example"), 5,
      std::make_shared<const data::DeviceInfo>("com.example.\"app\"", "2.3\\beta", "Linux\nGNU", "6.1\t1",
                                               std::string("pc\x01", 3), "(390.0,844.0)"),
      std::make_shared<const data::PublicTokenInfo>(kToken, true), "app-session", "Europe/\"Paris\"", nullptr,
      data::ClientPlatformType::IOS, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const std::string text = sdkClientInformation(*configuration, "e", "p");
  const auto json = nlohmann::json::parse(text);  // throws when the text is not JSON
  EXPECT_EQ(json["timezone"], "Europe/\"Paris\"");
  EXPECT_EQ(json["app"]["identifier"], "com.example.\"app\"");
  EXPECT_EQ(json["app"]["version"], "2.3\\beta");
  EXPECT_EQ(json["os"]["identifier"], "Linux\nGNU");
  EXPECT_EQ(json["os"]["version"], "6.1\t1");
  // The explicit length of 3 keeps the 0x01 byte, which the string literal alone would also keep
  // but makes plain.
  EXPECT_EQ(json["device"]["model"], std::string("pc\x01", 3));
  // Still 22 lines: escaped line breaks do not break lines.
  EXPECT_EQ(lines(text).size(), 22u);
  // The raw text shows the quotes escaped as \" inside the two-space-indented timezone line.
  EXPECT_NE(text.find("  \"timezone\": \"Europe/\\\"Paris\\\"\",\n"), std::string::npos);
}

// Sends two requests through one client so that the per-request ids can be compared.
TEST_F(VornikHttpClientTest, EveryRequestCarriesTheSdkHeaders) {
  api.enqueue("GET", "/a", FakeAnswer(200, "{}"));
  api.enqueue("GET", "/a", FakeAnswer(200, "{}"));
  auto http = client();
  send(*http, HttpRequestData("GET", api.url("/a")));
  send(*http, HttpRequestData("GET", api.url("/a")));
  const auto requests = api.requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto& first = requests[0];
  EXPECT_EQ(first.header("Accept"), "application/json");
  EXPECT_EQ(first.header("Content-Type"), "application/json");
  EXPECT_EQ(first.header("User-Agent"), "vornik-multiplatform/1.1.0-ios");
  // No session token, so the credentials are base64("token:token").
  EXPECT_EQ(first.header("Authorization"), "Basic " + platform::base64Encode(kToken + ":" + kToken));

  const std::string text = decodeClientHeader(first);
  EXPECT_EQ(text.front(), '{');
  EXPECT_EQ(text.back(), '}');
  // The version-4 UUID form: the third group starts with 4, the fourth with 8, 9, a or b.
  const std::string uuid = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";
  // One regex per output line. Braces, dots and parentheses are escaped because they are regex
  // metacharacters. The double space after "os": and "device": is part of the expected format.
  const std::vector<std::string> expected = {
      "\\{",
      "  \"app_session_id\": \"app-session\",",
      "  \"timezone\": \"Europe/Paris\",",
      "  \"event_id\": \"event-id-" + uuid + "\",",
      "  \"persistent_id\": \"persistent-id-" + uuid + "\",",
      "  \"sdk\": \\{",
      "       \"identifier\": \"vornik-multiplatform\",",
      "       \"version\": \"1\\.1\\.0\"",
      "  \\},",
      "  \"app\": \\{",
      "       \"identifier\": \"com\\.example\\.app\",",
      "       \"version\": \"2\\.3\"",
      "  \\},",
      "  \"os\":  \\{",
      "       \"identifier\": \"Linux\",",
      "       \"version\": \"Version 6\\.1\"",
      "  \\},",
      "  \"device\":  \\{",
      "       \"model\": \"pc\",",
      "       \"screen_size\": \"\\(390\\.0,844\\.0\\)\"",
      "  \\}",
      "\\}",
  };
  const auto got = lines(text);
  ASSERT_EQ(got.size(), 22u) << text;
  // regex_match must match the whole line, so extra text on a line fails the check.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(std::regex_match(got[i], std::regex(expected[i]))) << "line " << i + 1 << ": " << got[i];
  }
  // Only the two ids differ between requests.
  const auto second = lines(decodeClientHeader(requests[1]));
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (i == 3 || i == 4) {
      EXPECT_NE(got[i], second[i]);
    } else {
      EXPECT_EQ(got[i], second[i]);
    }
  }
}

// The platform only changes the suffix after the version.
TEST_F(VornikHttpClientTest, UserAgentNamesThePlatform) {
  EXPECT_EQ(vornikUserAgent(data::ClientPlatformType::IOS), "vornik-multiplatform/1.1.0-ios");
  EXPECT_EQ(vornikUserAgent(data::ClientPlatformType::REACTNATIVE), "vornik-multiplatform/1.1.0-reactnative");
}

// A session token replaces the password half of the Basic credentials.
TEST_F(VornikHttpClientTest, SessionTokenIsThePassword) {
  api.enqueue("GET", "/a", FakeAnswer(200, "{}"));
  send(*client("session-1"), HttpRequestData("GET", api.url("/a")));
  EXPECT_EQ(api.requests().at(0).header("Authorization"),
            "Basic " + platform::base64Encode(kToken + ":session-1"));
}

// Part one, 401 then 200: two requests, and the session reader runs once per attempt, so the
// repeat uses freshly read credentials. Part two, 401 twice: the second 401 raises, and the queued
// 200 is never fetched.
TEST_F(VornikHttpClientTest, A401IsRepeatedOnceWithFreshCredentials) {
  api.enqueue("GET", "/a", FakeAnswer(401, "{}"));
  api.enqueue("GET", "/a", FakeAnswer(200, "{}"));
  const HttpCall call = send(*client("s"), HttpRequestData("GET", api.url("/a")));
  EXPECT_EQ(call.response.status, 200);
  EXPECT_EQ(api.requestCount(), 2u);
  EXPECT_EQ(sessionReads, 2);

  api.enqueue("GET", "/b", FakeAnswer(401, "{}"));
  api.enqueue("GET", "/b", FakeAnswer(401, "{}"));
  api.enqueue("GET", "/b", FakeAnswer(200, "{}"));
  try {
    send(*client("s"), HttpRequestData("GET", api.url("/b")));
    ADD_FAILURE() << "a second 401 must raise";
  } catch (const ClientRequestException& e) {
    EXPECT_EQ(e.response().status, 401);
  }
  // Two requests from part one plus two from part two.
  EXPECT_EQ(api.requestCount(), 4u);
}

// 299 passes through unchanged. 302, 400 and 503 map to three exception classes, and each keeps
// the answer's status and body.
TEST_F(VornikHttpClientTest, StatusesAtOrAbove300Raise) {
  const struct {
    int status;
    const char* raised;  // qualified name, or null for none
  } cases[] = {
      {299, nullptr},
      {302, "com.vornik.sdk.networking.RedirectResponseException"},
      {400, "com.vornik.sdk.networking.ClientRequestException"},
      {503, "com.vornik.sdk.networking.ServerResponseException"},
  };
  auto http = client();
  for (const auto& c : cases) {
    // One client serves every case, so each queued answer is consumed by the request that follows
    // it.
    api.enqueue("GET", "/s", FakeAnswer(c.status, "{\"k\":1}"));
    try {
      const HttpCall call = send(*http, HttpRequestData("GET", api.url("/s")));
      EXPECT_EQ(c.raised, nullptr) << c.status;
      EXPECT_EQ(call.response.status, c.status);
    } catch (const ResponseException& e) {
      // ASSERT stops the test at the first status that raised when it should not have.
      ASSERT_NE(c.raised, nullptr) << c.status;
      EXPECT_EQ(e.qualifiedName(), c.raised);
      EXPECT_EQ(e.response().status, c.status);
      EXPECT_EQ(e.response().bodyText(), "{\"k\":1}");
    }
  }
}

// Always yields the telemetry id "tid".
class FixedDfpProvider final : public dfp::DFPProvider {
 public:
  asio::awaitable<std::string> getTelemetryId() override { co_return "tid"; }
};

// DFP is enabled in decisioning mode and the request carries DFPPAEnabled, so dfp_telemetry_id is
// added to its JSON body. The 403 captcha_required answer leads to a second request with the same
// body.
TEST_F(VornikHttpClientTest, ProtectedRequestBodyOnTheWire) {
  const std::string captchaRequired =
      R"({"status_code":403,"request_id":"r","error_message":"m","error_type":"captcha_required","error_url":"u"})";
  api.enqueue("POST", "/p", FakeAnswer(403, captchaRequired));
  api.enqueue("POST", "/p", FakeAnswer(200, "{}"));
  auto http = client(std::nullopt, data::DFPConfiguration(true, data::DFPProtectedAuthMode::DECISIONING),
                     std::make_shared<FixedDfpProvider>());
  // The spaced input JSON shows that the body is rewritten compactly rather than forwarded as
  // written.
  HttpRequestData request("POST", api.url("/p"), TextContent("{ \"a\" : 1 }", "application/json"),
                          {std::make_shared<dfp::DFPPAEnabled>()});
  EXPECT_EQ(send(*http, std::move(request)).response.status, 200);
  const auto requests = api.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, R"({"a":1,"dfp_telemetry_id":"tid"})");
  EXPECT_EQ(requests[1].body, R"({"a":1,"dfp_telemetry_id":"tid"})");  // no CAPTCHA provider
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
}

TEST_F(VornikHttpClientTest, TimeLimitsOfTheApiClient) {
  const auto http = client();
  const auto& timeouts = http->config().timeouts;
  EXPECT_EQ(timeouts, platform::net::HttpTimeouts(std::chrono::milliseconds(30000), std::chrono::milliseconds(10000),
                                                  std::chrono::milliseconds(10000)));
}

// Each case builds a plain HttpClient from its own config and expects a specific
// HttpTransportError kind.
TEST_F(VornikHttpClientTest, TransportFailuresSurface) {
  // Short limits only where the time-out is the subject: elsewhere a TLS handshake on a loaded
  // machine could outlast them and turn the expected failure into a time-out.
  const platform::net::HttpTimeouts shortLimits(std::chrono::milliseconds(300), std::chrono::milliseconds(300),
                                                std::chrono::milliseconds(300));
  const struct {
    const char* name;
    FakeAnswer answer;
    platform::net::HttpTransportError::Kind kind;
    platform::net::HttpTimeouts timeouts;
  } cases[] = {
      {"time-out", FakeAnswer(200, "{}").withDelay(std::chrono::seconds(30)),
       platform::net::HttpTransportError::Kind::requestTimeout, shortLimits},
      {"connection reset", FakeAnswer::dropped(FakeAnswer::Drop::resetBeforeAnswer),
       platform::net::HttpTransportError::Kind::connection, HttpClientConfig().timeouts},
      {"oversized answer", FakeAnswer::generated(platform::net::HttpRequest::kDefaultMaxResponseBodySize + 1),
       platform::net::HttpTransportError::Kind::responseTooLarge, HttpClientConfig().timeouts},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh config per case, where only the timeouts change.
    HttpClientConfig config;
    config.timeouts = c.timeouts;
    const HttpClient http(config);
    api.enqueue("GET", "/t", c.answer);
    try {
      send(http, HttpRequestData("GET", api.url("/t")));
      ADD_FAILURE() << "no failure";
    } catch (const platform::net::HttpTransportError& e) {
      // Whichever time limit fires first is a time-out.
      if (c.kind == platform::net::HttpTransportError::Kind::requestTimeout) {
        EXPECT_TRUE(e.isTimeout()) << e.what();
      } else {
        EXPECT_EQ(e.kind(), c.kind) << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace vornik::sdk::networking
