#include "vornik/telemetry/run/VornikDFP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "vornik/platform/net/HttpEngine.h"
#include "vornik/platform/webkit/WebView.h"
#include "vornik/telemetry/run/TelemetryTestSupport.h"
#include "vornik/testing/ReferenceTelemetryService.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::dfp {
namespace {

// Runs with the build's web engine: WebKitGTK on a display (xvfb-run -a).
class VornikDFPWebEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::net::HttpEngine::shared().setExtraCaFile(vornik::testing::TestCertificateAuthority::shared().caCertificateFile());
  }

  vornik::testing::TemporaryApplicationContainer container_;
  vornik::testing::ReferenceTelemetryService service_;
};

TEST_F(VornikDFPWebEngineTest, WebEngineSignalsArriveWithTheRun) {
  if (!platform::webkit::defaultWebEngine()->makeWebView()) GTEST_SKIP() << "no web view (no display or no WebKitGTK)";
  // What the signals hold, not the deadline: the page and its scripts take 1.5 s on two idle cores
  // and over 11 s on two busy ones, beyond the run's 8 s. The deadline's own tests use stalled views.
  const test::ScopedWebEnginePhaseLimit limit(std::chrono::minutes(3));
  VornikDFP dfp;
  dfp.configureWithPublicToken(std::string("webkit-test-token"), service_.submitUrl());

  EXPECT_EQ(test::awaitTelemetryId(dfp).size(), 36u);

  const auto submissions = service_.submissions();
  ASSERT_EQ(submissions.size(), 1u);
  ASSERT_TRUE(submissions[0].envelope) << submissions[0].error;
  const auto& envelope = *submissions[0].envelope;
  const auto text = [&](const char* name) {
    const auto field = test::findField(envelope, name);
    return field ? field->valueText() : std::string("<absent>");
  };
  EXPECT_NE(text("ua").find("AppleWebKit"), std::string::npos) << text("ua");
  // The scripts' fields come before the main script's, which ends the run.
  EXPECT_EQ(envelope.fields.back().name, "jsResult");
  EXPECT_EQ(text("jsResult").front(), '{') << text("jsResult");
  EXPECT_NE(text("jsResult").find("\"timeZone\""), std::string::npos);
  EXPECT_GE(std::stoi(text("touchPointsN")), 0);
  EXPECT_GT(std::stoi(text("wvCores")), 0);
  EXPECT_GT(std::stoi(text("colorDepthPx")), 0);
  EXPECT_GT(std::stod(text("pixelRatio")), 0.0);
  EXPECT_NE(text("cnvsHash"), "<absent>");
  EXPECT_NE(text("wvPlugins").find("mimeTypes="), std::string::npos);
  EXPECT_NE(text("webglInfos"), "<absent>");
  // The list field follows the user agent, before any script result.
  const auto names = test::fieldNames(envelope);
  const auto ua = std::find(names.begin(), names.end(), "ua");
  ASSERT_NE(ua, names.end());
  EXPECT_EQ(*(ua + 1), "wl");
}

}  // namespace
}  // namespace vornik::dfp
