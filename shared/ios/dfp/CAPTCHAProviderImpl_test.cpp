/*
 * Tests the CAPTCHA wrapper against a native provider that is backed by a simulated reCAPTCHA
 * service. The tests cover client setup shared across wrappers, empty tokens passed on, the wait
 * limit, cancellation and constructor checks. Each test gets its own native provider from
 * lastingCaptchaProvider, and a scoped backend routes it to the fixture's service. setSlow makes
 * the service hold requests; releaseHeld answers the held requests and reports how many there
 * were.
 */
#include "vornik/shared/ios/dfp/CAPTCHAProviderImpl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vornik/native-utils/VornikCAPTCHAProvider.h"
#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/testing/SimulatedRecaptchaService.h"

namespace vornik::sdk::dfp {
namespace {

using platform::async::runBlocking;
using platform::dispatch::ioDispatcher;
using namespace std::chrono_literals;

// Bounds each blocking run, so a wait that hangs fails the test instead of stalling the suite.
const auto kWrapperTestTimeout = std::chrono::milliseconds(30000);

// A native provider of the test's own that lives until the process ends: answers that a test
// releases after its waits ended may still reach it after the test.
native::VornikCAPTCHAProvider& lastingCaptchaProvider() {
  static std::mutex mutex;
  // Allocated with new and never deleted, so the providers survive static destruction. The mutex
  // guards against tests that run concurrently.
  static auto* providers = new std::vector<std::unique_ptr<native::VornikCAPTCHAProvider>>();
  const std::lock_guard lock(mutex);
  // Each call adds and returns a new provider, so no two tests share native state.
  return *providers->emplace_back(std::make_unique<native::VornikCAPTCHAProvider>());
}

class CAPTCHAProviderImplTest : public ::testing::Test {
 protected:
  std::string tokenOf(CAPTCHAProviderImpl& wrapper) {
    return runBlocking(ioDispatcher(), wrapper.getCAPTCHAToken(), kWrapperTestTimeout);
  }
  void initialize(CAPTCHAProviderImpl& wrapper, std::string siteKey) {
    runBlocking(ioDispatcher(), wrapper.initialize(std::move(siteKey)), kWrapperTestTimeout);
  }

  std::shared_ptr<vornik::testing::SimulatedRecaptchaService> service_ =
      std::make_shared<vornik::testing::SimulatedRecaptchaService>();
  vornik::testing::ScopedRecaptchaBackend backend_{service_};
  native::VornikCAPTCHAProvider& native_ = lastingCaptchaProvider();
  CAPTCHAProviderImpl wrapper_{native_, kDefaultProviderWaitLimit};
};

TEST_F(CAPTCHAProviderImplTest, InitialisationIsSeenByEveryWrapper) {
  CAPTCHAProviderImpl other(native_, kDefaultProviderWaitLimit);
  // A fresh native provider holds no client until initialize runs.
  EXPECT_FALSE(wrapper_.isConfigured());
  EXPECT_FALSE(other.isConfigured());
  initialize(wrapper_, "site-1");
  EXPECT_TRUE(wrapper_.isConfigured());
  EXPECT_TRUE(other.isConfigured());
  // The token comes from the client that was set up through the other wrapper.
  EXPECT_EQ(tokenOf(other), "rc-token-site-1-1");
}

TEST_F(CAPTCHAProviderImplTest, EmptyTokenIsHandedOnUnchanged) {
  // Without a client the native provider answers "", which is an answer, not a missing one.
  EXPECT_EQ(tokenOf(wrapper_), "");
}

TEST_F(CAPTCHAProviderImplTest, ServiceThatNeverAnswersEndsTheWaitsAtTheLimit) {
  // A 20 ms limit keeps the held requests from slowing the test down.
  CAPTCHAProviderImpl wrapper(native_, 20ms);
  initialize(wrapper, "site-1");
  service_->setSlow(true);
  // The held token request times out, so the wrapper reports kNoCaptchaReturned.
  EXPECT_EQ(tokenOf(wrapper), kNoCaptchaReturned);
  initialize(wrapper, "site-2");  // completes although the fetch is held
  // The late answers reach no one who waits.
  EXPECT_EQ(service_->releaseHeld(), 2u);
}

TEST_F(CAPTCHAProviderImplTest, CancellationEndsTheWaitAndDropsTheLateAnswer) {
  initialize(wrapper_, "site-1");
  service_->setSlow(true);
  // The completion callback stores the error it received, so the outcome can be checked from this
  // thread.
  std::promise<std::exception_ptr> outcome;
  auto job = platform::async::runWithCompletion<std::string>(
      ioDispatcher(), wrapper_.getCAPTCHAToken(),
      [&outcome](std::optional<std::string>, std::exception_ptr error) { outcome.set_value(error); });
  while (service_->heldCount() == 0) std::this_thread::sleep_for(1ms);
  job.cancel();
  auto future = outcome.get_future();
  ASSERT_EQ(future.wait_for(kWrapperTestTimeout), std::future_status::ready);
  EXPECT_THROW(std::rethrow_exception(future.get()), platform::CancellationException);
  // The held answer still goes out; it reaches nothing, because the cancelled wait is gone.
  EXPECT_EQ(service_->releaseHeld(), 1u);
}

TEST(CAPTCHAProviderImplSettingTest, WaitLimitIsThirtySecondsByDefaultAndMustBePositive) {
  // The default constructor wraps the shared native provider.
  EXPECT_EQ(CAPTCHAProviderImpl().waitLimit(), 30s);
  EXPECT_THROW(CAPTCHAProviderImpl(0ms), platform::InvalidArgumentException);
  EXPECT_THROW(CAPTCHAProviderImpl(-1ms), platform::InvalidArgumentException);
}

}  // namespace
}  // namespace vornik::sdk::dfp
