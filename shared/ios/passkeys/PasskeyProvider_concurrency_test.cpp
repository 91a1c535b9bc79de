#include "vornik/shared/ios/passkeys/PasskeyProvider.h"

#include <gtest/gtest.h>

#include <thread>

#include "vornik/platform/async/CancellationException.h"
#include "vornik/shared/ios/passkeys/PasskeyProvider_test_support.h"

namespace vornik::sdk::passkeys {
namespace {

using namespace test;
namespace auth = platform::authservices;

TEST_F(PasskeyProviderTest, CancellingTheCallerCancelsTheControllerAndAnOverlappingCallIsRefused) {
  auto backend = install(auth::Authorization{assertion("{}")}, /*hold=*/true);
  std::promise<std::exception_ptr> outcome;
  auto job = platform::async::runWithCompletion<std::string>(
      platform::dispatch::ioDispatcher(), provider_.getPublicKeyCredential(parameters(), nullptr, kAssertionOptions),
      [&outcome](std::optional<std::string>, std::exception_ptr error) { outcome.set_value(error); });
  backend->started_.get_future().wait();

  // A second request while the first one waits fails at once and leaves the first alone.
  EXPECT_NE(as<platform::IllegalStateException>(causeOf([&] { get(provider_, parameters(), kAssertionOptions); })),
            nullptr);

  job.cancel();
  const auto error = outcome.get_future().get();
  EXPECT_NE(as<platform::CancellationException>(causeOf([&] { std::rethrow_exception(error); })), nullptr);
  const std::weak_ptr<auth::AuthorizationController> controller = provider_.currentController();
  backend->release_.set_value();

  install(auth::Authorization{assertion("{}")});
  EXPECT_EQ(get(provider_, parameters(), kAssertionOptions), "{}");
  // The cancelled controller lives until its performance ended; by then its backend saw the cancellation.
  while (!controller.expired()) std::this_thread::yield();
  EXPECT_TRUE(backend->sawCancel_.load());
}

}  // namespace
}  // namespace vornik::sdk::passkeys
