/*
 * Tests a telemetry run end to end against a reference telemetry service. Each test configures a
 * VornikDFP with a public token and the service's submit URL, and waits for the telemetry ID the
 * run answers. It then inspects what the service recorded: the decoded envelopes, their fields in
 * order, and any error reports. The fixture installs a web engine that makes no web view before
 * each test and clears it afterwards, so only tests that set their own engine see web-view fields.
 * Environment variables and screen bounds are set around a run to make the time-zone, language and
 * screen fields predictable.
 */
#include "vornik/telemetry/run/VornikDFP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vornik/platform/device/Device.h"
#include "vornik/platform/device/ProcessInfo.h"
#include "vornik/platform/device/Screen.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/foundation/Error.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/platform/webkit/WebView.h"
#include "vornik/telemetry/crypto/Md5.h"
#include "vornik/telemetry/run/CompletionQueue.h"
#include "vornik/telemetry/run/TelemetryTestSupport.h"
#include "vornik/telemetry/transport/TelemetryEnvelope.h"
#include "vornik/testing/ReferenceTelemetryService.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::dfp {
namespace {

using vornik::testing::ReferenceTelemetryService;

// This token is sent as the projectPublicKey field, and the field checks below compare against it.
constexpr char kRunToken[] = "public-token-run-7d41e0c2-98b3-4c55-a1f6-2e0b9d3c8a17";

// Runs against the reference telemetry service, in a process without a web view.
class VornikDFPTest : public ::testing::Test {
 protected:
  // Postings go over https, so the shared HTTP engine is given the test authority's CA file once
  // for the whole suite.
  static void SetUpTestSuite() {
    platform::net::HttpEngine::shared().setExtraCaFile(vornik::testing::TestCertificateAuthority::shared().caCertificateFile());
  }

  // The no-web-engine is installed before the instance is made, which keeps web-view fields out of
  // the envelope; each test then starts from a configured instance whose submissions the fresh
  // service records.
  void SetUp() override {
    platform::webkit::setWebEngine(platform::webkit::noWebEngine());
    dfp_ = std::make_shared<VornikDFP>();
    dfp_->configureWithPublicToken(kRunToken, service_.submitUrl());
  }
  // Clears the engine set for this test so it cannot leak into the next one.
  void TearDown() override { platform::webkit::setWebEngine(nullptr); }

  // Members are destroyed in reverse order, so dfp_ goes first, then service_, and container_
  // last.
  vornik::testing::TemporaryApplicationContainer container_;
  ReferenceTelemetryService service_;
  std::shared_ptr<VornikDFP> dfp_;
};

// TZ Asia/Kathmandu is UTC+5:45, so the offset field must read 5*60+45 = 345. LC_ALL French makes
// the language name "français", whose MD5 is also sent as a tagged binary field. Bounds 390 by 844
// give screenMaxSide 844 and screenMinDim 390.
TEST_F(VornikDFPTest, RunEndsInTheTelemetryIdOfAnAcceptedEnvelope) {
  vornik::testing::ScopedEnvironment zone("TZ", "Asia/Kathmandu");
  vornik::testing::ScopedEnvironment language("LC_ALL", "fr_FR.UTF-8");
  platform::device::setMainScreenBounds(platform::device::ScreenBounds{390, 844});

  const std::string id = test::awaitTelemetryId(*dfp_);
  // Reset as soon as the run has its ID, before any assertion can end the test early.
  platform::device::setMainScreenBounds(std::nullopt);

  // A telemetry ID is 36 characters, the length the transport requires of the service's reply.
  EXPECT_EQ(id.size(), 36u);
  const auto submissions = service_.submissions();
  ASSERT_EQ(submissions.size(), 1u);
  // The streamed error says why the service could not decode the envelope.
  ASSERT_TRUE(submissions[0].envelope) << submissions[0].error;
  EXPECT_EQ(submissions[0].telemetryId, id);
  const auto& envelope = *submissions[0].envelope;

  // The test program has no Info.plist and the machine no cloud account; the GPU depends on the
  // machine. Without a web view the run sends no web-engine field and still ends.
  std::vector<std::string> expected = {"cv", "projectPublicKey", "clientPlatformTag", "cpuN", "memTot",
                                       "screenMaxSide", "screenMinDim"};
  // gpuId is expected only where the service found it, which keeps the order check independent of
  // the machine.
  if (test::findField(envelope, "gpuId")) expected.push_back("gpuId");
  for (const char* name : {"osVersionNo", "kernOsBuildVer", "idfv", "idfa", "deviceLabel", "emu", "jbk", "upSecs",
                           "tz", "gmtOffMin", "tms", "langName", "fpLangTxt", "wl"}) {
    expected.push_back(name);
  }
  // Compares names and order at once: an extra, missing or reordered field fails here.
  EXPECT_EQ(test::fieldNames(envelope), expected);

  // value() throws for an absent field, so a missing name fails the test instead of reading as
  // empty.
  const auto text = [&](const char* name) { return test::findField(envelope, name).value().valueText(); };
  EXPECT_EQ(text("cv"), "v5dfp");
  EXPECT_EQ(text("projectPublicKey"), kRunToken);
  EXPECT_EQ(text("clientPlatformTag"), "APPLE_IOS");
  EXPECT_EQ(text("cpuN"), std::to_string(*platform::device::processorCount()));
  EXPECT_EQ(text("memTot"), std::to_string(*platform::device::physicalMemory()));
  EXPECT_EQ(text("screenMaxSide"), "844");
  EXPECT_EQ(text("screenMinDim"), "390");
  EXPECT_EQ(text("osVersionNo"), platform::device::systemVersion());
  EXPECT_EQ(text("idfv"), platform::device::identifierForVendor().value());
  EXPECT_EQ(text("idfa"), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(text("deviceLabel"), platform::device::deviceName());
  EXPECT_EQ(text("emu"), "0");
  // Only the form of this value is checked, 0 or 1.
  EXPECT_TRUE(text("jbk") == "0" || text("jbk") == "1");
  // Only the trailing s of this field is checked; its number changes from run to run.
  EXPECT_EQ(text("upSecs").back(), 's');
  EXPECT_EQ(text("tz"), "Asia/Kathmandu");
  EXPECT_EQ(text("gmtOffMin"), "345");
  // Only the length is fixed; the value itself differs on every run.
  EXPECT_EQ(text("tms").size(), 13u);
  EXPECT_EQ(text("langName"), "français");
  // This field is binary, so it is compared as raw bytes with tag 0xC1 rather than as text. The
  // expected bytes are the MD5 of the UTF-8 name, in which ç takes two bytes.
  const auto digest = test::findField(envelope, "fpLangTxt").value();
  EXPECT_EQ(digest.tag, 0xC1);
  const std::string languageName = "français";
  Md5Digest french{};
  md5Digest(languageName.data(), languageName.size(), french);
  EXPECT_EQ(digest.value, std::vector<std::uint8_t>(french.begin(), french.end()));
  EXPECT_EQ(text("wl"), "0");
}

// Pacific/Marquesas is UTC-9:30, so the offset is -(9*60+30) = -570, which checks both the sign
// and the half hour.
TEST_F(VornikDFPTest, OffsetsWestOfGmtAreNegativeMinutes) {
  vornik::testing::ScopedEnvironment zone("TZ", "Pacific/Marquesas");  // -9:30 all year
  test::awaitTelemetryId(*dfp_);
  const auto submissions = service_.submissions();
  ASSERT_EQ(submissions.size(), 1u);
  ASSERT_TRUE(submissions[0].envelope);
  EXPECT_EQ(test::findField(*submissions[0].envelope, "gmtOffMin").value().valueText(), "-570");
}

// Two runs on one instance within one application container must present the same device public
// key.
TEST_F(VornikDFPTest, DeviceKeyPersistsAcrossRuns) {
  test::awaitTelemetryId(*dfp_);
  test::awaitTelemetryId(*dfp_);
  const auto submissions = service_.submissions();
  ASSERT_EQ(submissions.size(), 2u);
  ASSERT_TRUE(submissions[0].envelope && submissions[1].envelope);
  EXPECT_EQ(submissions[0].envelope->devicePublicKey, submissions[1].envelope->devicePublicKey);
}

// An unconfigured instance answers the start-failure text synchronously. The answer is already
// stored when getTelemetryID returns, the waiting-completion count is unchanged, and the service
// sees nothing. The text is 36 characters like a real ID and begins with the telemetry error
// prefix.
TEST_F(VornikDFPTest, WithoutATokenTheStartFailureIsAnsweredAtOnce) {
  VornikDFP unconfigured;
  std::vector<std::string> answers;
  const auto waiting = waitingCompletionCount();
  unconfigured.getTelemetryID([&](const std::string& text) { answers.push_back(text); });
  // Answered on this thread before the call returned; nothing queued, nothing sent.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], errorText(ErrorText::startFailure));
  EXPECT_EQ(answers[0].size(), 36u);
  EXPECT_EQ(answers[0].rfind(kTelemetryErrorPrefix, 0), 0u);
  EXPECT_EQ(waitingCompletionCount(), waiting);
  EXPECT_TRUE(service_.submissions().empty());
}

// The body runs in a child process because a dispatcher shutdown is final. Exit code 2 means no
// request reached the service, 3 means the open run did not answer exactly once with the start
// failure, 4 means the later call did not add exactly one answer, and 0 means all held.
TEST_F(VornikDFPTest, ARunStillOpenAtShutdownAnswersOnce) {
  // A fresh process: the shutdown is for good.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        service_.setBehaviour(ReferenceTelemetryService::Behaviour::silent);
        std::atomic<int> answers{0};
        std::atomic<bool> startFailure{false};
        dfp_->getTelemetryID([&](const std::string& text) {
          // The flag is stored before the count rises, so a reader that sees the count at 1 also
          // sees the flag.
          startFailure.store(text == errorText(ErrorText::startFailure));
          answers.fetch_add(1);
        });
        // The submission waits for the service, which never answers.
        if (!service_.waitForRequests(1, std::chrono::seconds(20))) std::_Exit(2);
        platform::dispatch::shutdown();
        if (answers.load() != 1 || !startFailure.load()) std::_Exit(3);
        // A call after the stop answers at once, and nothing answers twice.
        dfp_->getTelemetryID([&](const std::string&) { answers.fetch_add(1); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::_Exit(answers.load() == 2 ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

// An empty token still produces a run and a 36-character ID; only the projectPublicKey field is
// left out.
TEST_F(VornikDFPTest, AnEmptyTokenStillRuns) {
  dfp_->configureWithPublicToken(std::string(), service_.submitUrl());
  EXPECT_EQ(test::awaitTelemetryId(*dfp_).size(), 36u);
  ASSERT_EQ(service_.submissions().size(), 1u);
  // An empty value is no field.
  EXPECT_FALSE(test::findField(service_.submissions()[0].envelope.value(), "projectPublicKey"));
}

// The getters echo the last configuration: nullopt clears the URL, setSubmitURL sets only the URL,
// and a completion callback is just stored.
TEST_F(VornikDFPTest, PropertiesAnswerWhatWasSet) {
  EXPECT_EQ(dfp_->PublicToken(), kRunToken);
  EXPECT_EQ(dfp_->SubmitURL(), service_.submitUrl());
  dfp_->configureWithPublicToken(std::string("other"), std::nullopt);
  EXPECT_EQ(dfp_->PublicToken(), "other");
  EXPECT_FALSE(dfp_->SubmitURL());
  dfp_->setSubmitURL(std::string("telemetry.example.com"));
  EXPECT_EQ(dfp_->SubmitURL(), "telemetry.example.com");
  EXPECT_FALSE(dfp_->TelemetryIDCompleteCallback());
  int calls = 0;
  dfp_->setTelemetryIDCompleteCallback([&](const std::string&) { ++calls; });
  ASSERT_TRUE(dfp_->TelemetryIDCompleteCallback());
  EXPECT_EQ(calls, 0);  // stored, never called by the library
}

// With the service returning status 500, submitRun gets no ID within two seconds. It therefore
// answers the fast-failure text and sends exactly one error report.
TEST_F(VornikDFPTest, AServiceThatFailsAnswersAnErrorText) {
  service_.setBehaviour(ReferenceTelemetryService::Behaviour::fail500);
  EXPECT_EQ(test::awaitTelemetryId(*dfp_), errorText(ErrorText::fastFailure));
  EXPECT_EQ(service_.errorReports().size(), 1u);
}

// A web engine whose pages answer every script with 7 and fail the main script.
class ScriptedWebView final : public platform::webkit::WebView {
 public:
  std::optional<std::string> userAgent() const override { return "ScriptedAgent/1.0"; }
  void loadHTMLString(const std::string&, const std::optional<std::string>&) override {}
  // The completion is posted instead of called, so it arrives later on the main dispatcher and
  // never inside this call.
  void evaluateJavaScript(const std::string&, platform::webkit::ScriptCompletion completion) override {
    platform::dispatch::mainDispatcher().post(
        [completion] { completion({platform::webkit::ScriptValue::number(7), std::nullopt}); });
  }
  // The main script fails with the engine's JavaScript-exception code, so the run gets no jsResult
  // and has to end without it.
  void callAsyncJavaScript(const std::string&, platform::webkit::ScriptCompletion completion) override {
    const platform::Error failure(platform::webkit::kWebViewErrorDomain,
                                  static_cast<std::int64_t>(platform::webkit::WebViewErrorCode::JavaScriptExceptionOccurred));
    platform::dispatch::mainDispatcher().post([completion, failure] { completion({std::nullopt, failure}); });
  }
};

// Counts the views it makes, so a test can check how often a run asked for one.
class ScriptedWebEngine final : public platform::webkit::WebEngine {
 public:
  std::shared_ptr<platform::webkit::WebView> makeWebView() override {
    ++made;
    return std::make_shared<ScriptedWebView>();
  }
  std::atomic<int> made{0};
};

TEST_F(VornikDFPTest, AFailingMainScriptStillEndsTheRunWithTheScriptFields) {
  // The fields, not the deadline, are the subject: a loaded machine must not reach the deadline.
  const test::ScopedWebEnginePhaseLimit limit(std::chrono::minutes(3));
  auto engine = std::make_shared<ScriptedWebEngine>();
  platform::webkit::setWebEngine(engine);
  // Every new instance makes the process's web view anew; the older instance's runs use it.
  VornikDFP newer;
  test::awaitTelemetryId(*dfp_);
  EXPECT_EQ(engine->made, 1);

  const auto submissions = service_.submissions();
  ASSERT_EQ(submissions.size(), 1u);
  ASSERT_TRUE(submissions[0].envelope) << submissions[0].error;
  const auto& envelope = *submissions[0].envelope;
  EXPECT_EQ(test::findField(envelope, "ua").value().valueText(), "ScriptedAgent/1.0");
  EXPECT_EQ(test::findField(envelope, "wvVendor").value().valueText(), "7");
  EXPECT_EQ(test::findField(envelope, "cnvsHash").value().valueText(), "7");
  // The same 7 is written with six decimals in pixelRatio but as a plain integer in the other
  // script fields.
  EXPECT_EQ(test::findField(envelope, "pixelRatio").value().valueText(), "7.000000");
  EXPECT_FALSE(test::findField(envelope, "jsResult"));
}


// A web view that accepts the main script, whose answer is on its way, and then fails.
class FailingAfterMainScriptWebView final : public platform::webkit::WebView {
 public:
  std::optional<std::string> userAgent() const override { return "FailingAgent/1.0"; }
  void loadHTMLString(const std::string&, const std::optional<std::string>&) override {}
  void evaluateJavaScript(const std::string&, platform::webkit::ScriptCompletion) override {}
  // The late success is posted before the throw, so its completion runs after the run has ended on
  // the exception; the test checks that it adds no second envelope.
  void callAsyncJavaScript(const std::string&, platform::webkit::ScriptCompletion completion) override {
    platform::dispatch::mainDispatcher().post(
        [completion] { completion({platform::webkit::ScriptValue::string("late"), std::nullopt}); });
    throw std::runtime_error("the web engine failed after taking the main script");
  }
};

// Each run carries its own token, so the projectPublicKey values show which run each envelope came
// from. Seeing exactly "failing-run" then "next-run" means the failed run sent one envelope and no
// late one. Both submissions succeed, so no error report is expected.
TEST_F(VornikDFPTest, AFailureAfterTheMainScriptStartedSendsOneEnvelope) {
  platform::webkit::setWebEngine(std::make_shared<test::OneViewEngine<FailingAfterMainScriptWebView>>());
  VornikDFP dfp;
  dfp.configureWithPublicToken(std::string("failing-run"), service_.submitUrl());
  const std::string first = test::awaitTelemetryId(dfp);
  // A second run's whole round trip gives a second envelope of the first run time to arrive.
  dfp.configureWithPublicToken(std::string("next-run"), service_.submitUrl());
  const std::string second = test::awaitTelemetryId(dfp);

  const auto submissions = service_.submissions();
  std::vector<std::string> tokens;
  for (const auto& submission : submissions) {
    ASSERT_TRUE(submission.envelope) << submission.error;
    tokens.push_back(test::findField(*submission.envelope, "projectPublicKey").value().valueText());
    EXPECT_FALSE(test::findField(*submission.envelope, "jsResult"));  // the run ended before it came
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"failing-run", "next-run"}));
  // Comes after the token comparison, so a wrong count still shows which tokens arrived.
  ASSERT_EQ(submissions.size(), 2u);
  EXPECT_EQ(first, submissions[0].telemetryId);
  EXPECT_EQ(second, submissions[1].telemetryId);
  EXPECT_TRUE(service_.errorReports().empty());
}

}  // namespace
}  // namespace vornik::dfp
