/*
 * Runs the provider against a reference telemetry service with no web engine. Before configure, a
 * run answers the start-failure text and posts nothing. After configure, the token (an empty one
 * too) and the domain reach the telemetry object unchanged, and the answered id is the one the
 * service received. The completion form answers off the main thread.
 */
#include "vornik/native-utils/VornikDFPProvider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/platform/webkit/WebView.h"
#include "vornik/telemetry/run/VornikDFP.h"
#include "vornik/telemetry/transport/TelemetryEnvelope.h"
#include "vornik/testing/ReferenceTelemetryService.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::native {
namespace {

using platform::async::runBlocking;
using platform::dispatch::ioDispatcher;

// Runs against the reference telemetry service, in a process without a web view.
class VornikDFPProviderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Once per suite, the shared HTTP engine gets the test authority's CA file, so it can accept
    // the reference service's certificate.
    platform::net::HttpEngine::shared().setExtraCaFile(
        vornik::testing::TestCertificateAuthority::shared().caCertificateFile());
  }
  void SetUp() override { platform::webkit::setWebEngine(platform::webkit::noWebEngine()); }
  void TearDown() override { platform::webkit::setWebEngine(nullptr); }

  // Blocks on one run on the I/O dispatcher for at most 60 seconds. The run has no limit of its
  // own, so this bound keeps a stuck run from stalling the suite.
  std::string telemetryId() { return runBlocking(ioDispatcher(), provider_.getTelemetryId(), std::chrono::seconds(60)); }

  vornik::testing::TemporaryApplicationContainer container_;
  vornik::testing::ReferenceTelemetryService service_;
  VornikDFPProvider provider_;
};

TEST_F(VornikDFPProviderTest, BeforeConfigureAnswersTheStartFailureText) {
  EXPECT_EQ(telemetryId(), dfp::errorText(dfp::ErrorText::startFailure));
  EXPECT_TRUE(service_.submissions().empty());
}

TEST_F(VornikDFPProviderTest, RunsPostToTheHostOfTheDomainWithTheTokenAsGiven) {
  // Both tokens go through the same checks, the empty one because an empty token is still handed
  // on as given.
  for (const std::string token : {"public-token-test-0b6c2f0e", ""}) {
    SCOPED_TRACE("token '" + token + "'");
    provider_.configure(token, service_.host());  // a bare host name and port
    EXPECT_EQ(provider_.vornikDFP()->PublicToken(), token);
    EXPECT_EQ(provider_.vornikDFP()->SubmitURL(), service_.host());
    const std::string id = telemetryId();
    ASSERT_FALSE(service_.submissions().empty());
    EXPECT_EQ(id, service_.submissions().back().telemetryId);
    EXPECT_EQ(id.size(), 36u);
  }
  provider_.configure("public-token-test-0b6c2f0e", std::nullopt);
  EXPECT_EQ(provider_.vornikDFP()->SubmitURL(), std::nullopt);  // the library's default serves
}

TEST_F(VornikDFPProviderTest, SelectorFormAnswersOnAThreadOfTheIoDispatcher) {
  provider_.configure("public-token-test-0b6c2f0e", service_.host());
  // Carries the id, and whether the completion ran on the main thread, from the dispatcher's
  // thread back to the test.
  std::promise<std::pair<std::string, bool>> answer;
  provider_.getTelemetryIdWithCompletionHandler(
      [&answer](std::string id) { answer.set_value({std::move(id), platform::dispatch::isMainThread()}); });
  auto future = answer.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const auto [id, onMain] = future.get();
  // at(0) is this run's submission, since this test configures once and runs once.
  EXPECT_EQ(id, service_.submissions().at(0).telemetryId);
  EXPECT_FALSE(onMain);
}

TEST(VornikDFPProviderSharedTest, SharedInstanceIsOneAndKeepsItsTelemetryObject) {
  VornikDFPProvider& shared = VornikDFPProvider::shared();
  EXPECT_EQ(&shared, &VornikDFPProvider::shared());
  EXPECT_NE(shared.vornikDFP(), nullptr);
  EXPECT_EQ(shared.vornikDFP(), VornikDFPProvider::shared().vornikDFP());
}

}  // namespace
}  // namespace vornik::native
