/*
 * Tests the provider against a simulated reCAPTCHA service, which each fixture installs as the
 * backend for its own lifetime, together with a fresh provider. The helpers run the provider's
 * coroutines to completion on the I/O dispatcher within a 30-second limit. printedBy captures what
 * a call writes to standard output, so each test checks the exact printed line alongside the
 * executions and fetched site keys that the service recorded.
 */
#include "vornik/native-utils/VornikCAPTCHAProvider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/testing/SimulatedRecaptchaService.h"

namespace vornik::native {
namespace {

namespace recaptcha = platform::recaptcha;
using platform::async::runBlocking;
using platform::dispatch::ioDispatcher;
using vornik::testing::SimulatedRecaptchaService;

// The upper bound for each blocking run and for each wait on a completion.
const auto kCaptchaTestTimeout = std::chrono::milliseconds(30000);

class VornikCAPTCHAProviderTest : public ::testing::Test {
 protected:
  std::string execute() { return runBlocking(ioDispatcher(), provider_.executeRecaptcha(), kCaptchaTestTimeout); }
  void configure(const std::string& siteKey) {
    runBlocking(ioDispatcher(), provider_.setCaptchaClient(siteKey), kCaptchaTestTimeout);
  }
  // The lines that `action` prints.
  template <typename Action>
  std::string printedBy(Action action) {
    ::testing::internal::CaptureStdout();
    action();
    return ::testing::internal::GetCapturedStdout();
  }

  // Declared before backend_, which is initialised from it, so the service exists when the backend
  // is installed.
  std::shared_ptr<SimulatedRecaptchaService> service_ = std::make_shared<SimulatedRecaptchaService>();
  vornik::testing::ScopedRecaptchaBackend backend_{service_};
  VornikCAPTCHAProvider provider_;
};

TEST_F(VornikCAPTCHAProviderTest, WithoutClientAnswersEmptyTextWithoutAskingTheService) {
  EXPECT_FALSE(provider_.isConfigured());
  // With no client, the answer is "" and nothing is printed.
  EXPECT_EQ(printedBy([&] { EXPECT_EQ(execute(), ""); }), "");
  EXPECT_TRUE(service_->executions().empty());
}

TEST_F(VornikCAPTCHAProviderTest, ExecutesTheLoginActionWithTheDefaultTimeout) {
  configure("site-1");
  EXPECT_TRUE(provider_.isConfigured());
  // The token comes from the simulated service and names the site key of the client that executed.
  EXPECT_EQ(execute(), "rc-token-site-1-1");
  ASSERT_EQ(service_->executions().size(), 1u);
  EXPECT_EQ(service_->executions()[0].action, "login");
  EXPECT_EQ(service_->executions()[0].timeout, recaptcha::kDefaultExecuteTimeout);
  EXPECT_EQ(service_->fetchedSiteKeys(), std::vector<std::string>{"site-1"});
}

TEST_F(VornikCAPTCHAProviderTest, FailedFetchKeepsTheClientHeldBefore) {
  configure("site-1");
  // From here the fetches fail with a library error, so its message text "bad key" is printed with
  // the period appended.
  service_->failFetches(std::make_exception_ptr(recaptcha::RecaptchaError(recaptcha::RecaptchaErrorCode::InvalidSiteKey, "bad key")));
  const std::string printed = printedBy([&] { configure("site-2"); });
  EXPECT_EQ(printed, "VornikCAPTCHAProvider: the reCAPTCHA client could not be created: bad key.\n");
  EXPECT_TRUE(provider_.isConfigured());
  EXPECT_EQ(execute(), "rc-token-site-1-1");
}

TEST_F(VornikCAPTCHAProviderTest, FailedFetchOfOtherErrorPrintsItsDescriptionWithoutPeriod) {
  // A runtime_error is not a library error, so its description prints without the period; no
  // client was held before, so none is held after.
  service_->failFetches(std::make_exception_ptr(std::runtime_error("socket closed")));
  EXPECT_EQ(printedBy([&] { configure("site-1"); }),
            "VornikCAPTCHAProvider: the reCAPTCHA client could not be created: socket closed\n");
  EXPECT_FALSE(provider_.isConfigured());
}

TEST_F(VornikCAPTCHAProviderTest, LaterSuccessReplacesTheClient) {
  configure("site-1");
  configure("site-2");
  // The token comes from the client fetched second.
  EXPECT_EQ(execute(), "rc-token-site-2-1");
}

TEST_F(VornikCAPTCHAProviderTest, FailedExecutionAnswersEmptyTextAndPrintsOneLine) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string line;
  };
  const Case cases[] = {
      {"library error", std::make_exception_ptr(recaptcha::RecaptchaError(recaptcha::RecaptchaErrorCode::Timeout, "timed out")),
       "VornikCAPTCHAProvider: the reCAPTCHA client could not execute the action: timed out.\n"},
      {"other error", std::make_exception_ptr(std::runtime_error("no route")),
       "VornikCAPTCHAProvider: the reCAPTCHA client could not execute the action: no route.\n"},
  };
  configure("site-1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_->failExecutions(c.error);
    // Starts non-empty so the check below really sees the "" that execute returned.
    std::string token = "unset";
    EXPECT_EQ(printedBy([&] { token = execute(); }), c.line);
    EXPECT_EQ(token, "");
  }
}

TEST_F(VornikCAPTCHAProviderTest, SelectorFormsCallTheirCompletionOnceWhateverTheOutcome) {
  // The first round fetches site-1; the second round fails and keeps the site-1 client, which the
  // execution at the end then uses.
  for (const bool fetchFails : {false, true}) {
    SCOPED_TRACE(fetchFails ? "fetch fails" : "fetch succeeds");
    // nullptr turns fetch failures off again for the round that succeeds.
    service_->failFetches(fetchFails ? std::make_exception_ptr(std::runtime_error("down")) : nullptr);
    std::promise<void> done;
    int calls = 0;
    // Captures and discards the line the failing round prints.
    printedBy([&] {
      provider_.setCaptchaClientWithSiteKey("site-1", [&] {
        ++calls;
        done.set_value();
      });
      // An ASSERT here returns only from the lambda, not from the test.
      ASSERT_EQ(done.get_future().wait_for(kCaptchaTestTimeout), std::future_status::ready);
    });
    EXPECT_EQ(calls, 1);
  }
  std::promise<std::string> token;
  provider_.executeRecaptchaWithCompletionHandler([&](std::string t) { token.set_value(std::move(t)); });
  auto answer = token.get_future();
  ASSERT_EQ(answer.wait_for(kCaptchaTestTimeout), std::future_status::ready);
  EXPECT_EQ(answer.get(), "rc-token-site-1-1");
}

TEST(VornikCAPTCHAProviderPlatformTest, PlatformWithoutTheServiceLeavesTheProviderUnconfigured) {
  VornikCAPTCHAProvider provider;
  ::testing::internal::CaptureStdout();
  // No ScopedRecaptchaBackend is installed here, so the fetch fails with the message checked below
  // and the provider stays without a client.
  runBlocking(ioDispatcher(), provider.setCaptchaClient("site-1"), kCaptchaTestTimeout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "VornikCAPTCHAProvider: the reCAPTCHA client could not be created: The reCAPTCHA Enterprise service is "
            "not available on this platform.\n");
  EXPECT_FALSE(provider.isConfigured());
  // shared() returns the same instance on every call.
  EXPECT_EQ(&VornikCAPTCHAProvider::shared(), &VornikCAPTCHAProvider::shared());
}

}  // namespace
}  // namespace vornik::native
