/*
 * Drives the interceptor's send hook end to end against fake providers and a scripted network. The
 * providers number their outputs per call (tid-N, tok-N), so each expected body shows how often
 * and in what order each provider was asked. FakeNetwork records what was sent and replays queued
 * answers. The tests cover body changes by mode and provider, requests left alone, body errors,
 * the single DECISIONING repeat, the answers that do not trigger it, and the default
 * configuration.
 */
#include "vornik/shared/common/dfp/DFPPAInterceptor.h"

#include <gtest/gtest.h>

#include "vornik/platform/async/Run.h"

#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/serialization/SerializationException.h"

namespace vornik::sdk::dfp {
namespace {

using data::DFPConfiguration;
using data::DFPProtectedAuthMode;
using networking::FormContent;
using networking::HttpCall;
using networking::HttpRequestData;
using networking::TextContent;
using platform::net::HttpResponse;

// Blocks on the IO dispatcher for at most 30 seconds.
template <class T>
T run(asio::awaitable<T> task) {
  return platform::async::runBlocking(platform::dispatch::ioDispatcher(), std::move(task), std::chrono::seconds(30));
}

class CountingDfpProvider final : public DFPProvider {
 public:
  // The counter rises before formatting, so the first id is tid-1 and the next is tid-2.
  asio::awaitable<std::string> getTelemetryId() override { co_return "tid-" + std::to_string(++calls); }
  int calls = 0;
};

class FixedCaptchaProvider final : public CAPTCHAProvider {
 public:
  // configured is public so that a test can change it after the fixture has built the provider.
  explicit FixedCaptchaProvider(bool configured) : configured(configured) {}
  bool isConfigured() const override { return configured; }
  asio::awaitable<std::string> getCAPTCHAToken() override { co_return "tok-" + std::to_string(++calls); }
  asio::awaitable<void> initialize(std::string) override { co_return; }
  bool configured;
  int calls = 0;
};

HttpResponse jsonAnswer(int status, const std::string& body) {
  return HttpResponse(status, {{"Content-Type", "application/json"}}, std::vector<std::uint8_t>(body.begin(), body.end()));
}

const std::string kCaptchaRequired =
    R"({"status_code":403,"request_id":"r","error_message":"m","error_type":"captcha_required","error_url":"u"})";

// Records what goes out and answers from a script (200 {} once the script is used up).
struct FakeNetwork {
  std::vector<HttpRequestData> sent;
  std::vector<HttpResponse> answers;

  // Captures this, so the FakeNetwork must outlive every use of the sender. Each request is
  // recorded as it arrives, after the interceptor's changes, and answers are taken in script
  // order.
  networking::Sender sender() {
    return [this](HttpRequestData request) -> asio::awaitable<HttpCall> {
      sent.push_back(request);
      HttpResponse answer = answers.empty() ? jsonAnswer(200, "{}") : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      co_return HttpCall(std::move(request), std::move(answer));
    };
  }
};

struct Fixture {
  std::shared_ptr<CountingDfpProvider> dfp = std::make_shared<CountingDfpProvider>();
  std::shared_ptr<FixedCaptchaProvider> captcha = std::make_shared<FixedCaptchaProvider>(true);
  FakeNetwork network;

  // Builds a new hook per call, with null JSON settings so that the error reader uses the HTTP
  // client defaults. The providers belong to the fixture, so their counters keep running across
  // sends.
  HttpCall send(HttpRequestData request, DFPConfiguration configuration, bool withDfp = true,
                bool withCaptcha = true) {
    DFPPAInterceptorConfiguration settings([configuration] { return configuration; }, withDfp ? dfp : nullptr,
                                           withCaptcha ? captcha : nullptr);
    auto hook = DFPPAInterceptor(settings, nullptr);
    return run(hook(std::move(request), network.sender()));
  }
};

// A POST carrying the DFPPAEnabled marker, which is what makes the interceptor act.
HttpRequestData marked(networking::RequestBody body) {
  return HttpRequestData("POST", "https://api.example/x", std::move(body), {std::make_shared<DFPPAEnabled>()});
}

// The charset parameter shows that matching ignores parameters and that the rewritten type drops
// them.
TextContent json(std::string text) { return TextContent(std::move(text), "application/json; charset=UTF-8"); }

// Throws bad_variant_access if the sent body is not text.
std::string sentBody(const HttpRequestData& request) { return std::get<TextContent>(request.body).text; }

const DFPConfiguration kDisabled(false, DFPProtectedAuthMode::OBSERVATION);
const DFPConfiguration kObservation(true, DFPProtectedAuthMode::OBSERVATION);
const DFPConfiguration kDecisioning(true, DFPProtectedAuthMode::DECISIONING);

// Cases cover blank removal, field order with the id before the token, null for a missing DFP
// provider, number spellings kept as written, and an existing key replaced in place.
TEST(DFPPAInterceptorTest, BodiesByModeAndProviders) {
  const struct {
    const char* name;
    DFPConfiguration configuration;
    bool withDfp;
    bool captchaConfigured;
    std::string body;
    std::string expected;
  } cases[] = {
      {"observation adds id then token", kObservation, true, true, R"({"a":1, "b":"x"})",
       R"({"a":1,"b":"x","dfp_telemetry_id":"tid-1","captcha_token":"tok-1"})"},
      {"decisioning adds the id only", kDecisioning, true, true, R"({"a":1})", R"({"a":1,"dfp_telemetry_id":"tid-1"})"},
      {"decisioning without a DFP provider writes null", kDecisioning, false, true, "{}",
       R"({"dfp_telemetry_id":null})"},
      {"disabled adds the token only", kDisabled, true, true, R"({"a":1})", R"({"a":1,"captcha_token":"tok-1"})"},
      {"disabled, CAPTCHA not configured: compact, nothing added", kDisabled, true, false,
       "{\n    \"a\": 1.10,\n    \"b\": [1e400]\n}", R"({"a":1.10,"b":[1e400]})"},
      {"existing token keeps its place", kDisabled, true, true, R"({"captcha_token":"old","a":1})",
       R"({"captcha_token":"tok-1","a":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture per case, so every counter starts again at 1.
    Fixture f;
    // Set before sending; the fixture always builds the provider as configured.
    f.captcha->configured = c.captchaConfigured;
    // withCaptcha keeps its default of true; only the configured flag varies between cases.
    f.send(marked(json(c.body)), c.configuration, c.withDfp);
    ASSERT_EQ(f.network.sent.size(), 1u);
    EXPECT_EQ(sentBody(f.network.sent[0]), c.expected);
    // The charset parameter is dropped from the content type.
    EXPECT_EQ(std::get<TextContent>(f.network.sent[0].body).contentType, "application/json");
  }
}

TEST(DFPPAInterceptorTest, LeavesUnmarkedAndNonTextRequestsAlone) {
  Fixture f;
  const std::string pretty = "{\n  \"a\": 1\n}";
  // No marker, so the pretty body is sent as written, not compacted.
  f.send(HttpRequestData("POST", "https://api.example/x", json(pretty)), kObservation);
  f.send(marked(FormContent(std::vector<std::pair<std::string, std::string>>{{"a", "1"}})), kObservation);
  f.send(marked(networking::EmptyContent{}), kObservation);
  ASSERT_EQ(f.network.sent.size(), 3u);
  EXPECT_EQ(sentBody(f.network.sent[0]), pretty);
  EXPECT_TRUE(std::holds_alternative<FormContent>(f.network.sent[1].body));
  EXPECT_TRUE(std::holds_alternative<networking::EmptyContent>(f.network.sent[2].body));
  // No provider was asked for these three sends, since only marked text bodies reach the
  // providers.
  EXPECT_EQ(f.dfp->calls, 0);
  EXPECT_EQ(f.captcha->calls, 0);

  // A text body that is not JSON: the providers are asked, the body goes out unchanged.
  f.send(marked(TextContent("plain text", "text/plain")), kObservation);
  // Body and type are unchanged for text/plain, yet this send asked each provider once.
  EXPECT_EQ(sentBody(f.network.sent[3]), "plain text");
  EXPECT_EQ(std::get<TextContent>(f.network.sent[3].body).contentType, "text/plain");
}

TEST(DFPPAInterceptorTest, JsonBodyThatIsNotAnObjectFails) {
  Fixture f;
  // kDisabled with a configured CAPTCHA: the token is fetched before addProperties raises, and
  // nothing is sent.
  EXPECT_THROW(f.send(marked(json("[1,2]")), kDisabled), platform::InvalidArgumentException);
  EXPECT_THROW(f.send(marked(json("{oops")), kDisabled), serialization::JsonDecodingException);
  EXPECT_TRUE(f.network.sent.empty());
}

TEST(DFPPAInterceptorTest, DecisioningRepeatsOnceWhenCaptchaRequired) {
  Fixture f;
  // Two scripted 403 answers; without them the fake would answer 200 with {}.
  f.network.answers = {jsonAnswer(403, kCaptchaRequired), jsonAnswer(403, kCaptchaRequired)};
  const HttpCall call = f.send(marked(json(R"({"a":1})")), kDecisioning);
  ASSERT_EQ(f.network.sent.size(), 2u);
  EXPECT_EQ(sentBody(f.network.sent[0]), R"({"a":1,"dfp_telemetry_id":"tid-1"})");
  // The repeat carries a fresh id, tid-2, and the first token, tok-1, because the first
  // DECISIONING send fetched no token.
  EXPECT_EQ(sentBody(f.network.sent[1]), R"({"a":1,"dfp_telemetry_id":"tid-2","captcha_token":"tok-1"})");
  EXPECT_EQ(call.response.status, 403);  // the repeat's answer is final
}

TEST(DFPPAInterceptorTest, NoRepeatOutsideDecisioningOrForOtherAnswers) {
  const struct {
    const char* name;
    DFPConfiguration configuration;
    HttpResponse answer;
  } cases[] = {
      {"observation", kObservation, jsonAnswer(403, kCaptchaRequired)},
      {"disabled", kDisabled, jsonAnswer(403, kCaptchaRequired)},
      {"other error type", kDecisioning,
       jsonAnswer(403, R"({"status_code":403,"request_id":"r","error_message":"m","error_type":"CAPTCHA_REQUIRED","error_url":"u"})")},
      {"error body missing a key", kDecisioning,
       jsonAnswer(403, R"({"status_code":403,"request_id":"r","error_message":"m","error_type":"captcha_required"})")},
      {"not JSON", kDecisioning,
       HttpResponse(403, {{"Content-Type", "text/plain"}}, std::vector<std::uint8_t>(kCaptchaRequired.begin(), kCaptchaRequired.end()))},
      {"success status", kDecisioning, jsonAnswer(299, kCaptchaRequired)},
  };
  // Each case breaks exactly one condition for the repeat: DECISIONING mode, the exact error type,
  // a decodable error body, a JSON content type, or a failure status (299 still counts as
  // success).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.network.answers = {c.answer};
    const HttpCall call = f.send(marked(json("{}")), c.configuration);
    EXPECT_EQ(f.network.sent.size(), 1u);
    // The first answer comes back unchanged.
    EXPECT_EQ(call.response.status, c.answer.status);
  }
}

TEST(DFPPAInterceptorTest, DefaultConfigurationIsDisabledObservation) {
  const DFPConfiguration initial = DFPPAInterceptorConfiguration().getDfpConfiguration();
  EXPECT_EQ(initial, kDisabled);
}

}  // namespace
}  // namespace vornik::sdk::dfp
