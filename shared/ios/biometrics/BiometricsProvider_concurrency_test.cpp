/*
 * Tests biometric prompt replies that arrive after the waiting caller was cancelled. HeldDevice is
 * the authentication device here: it keeps the prompt open until the test fulfils its answer
 * promise, so a test can cancel the caller in between. createAndCancel runs that sequence and
 * returns the caller's failure. Each test then releases the answer and watches what the late reply
 * does: to the in-memory pair while the provider lives, or to the shared encryption client after
 * the provider is gone.
 */
#include "vornik/shared/ios/biometrics/BiometricsProvider.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/localauth/AuthenticationDevice.h"
#include "vornik/shared/common/biometrics/BiometricsErrors.h"
#include "vornik/shared/common/biometrics/BiometricsParameters.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/testing/SimulatedBiometryDevice.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::biometrics {
namespace {

namespace localauth = platform::localauth;

// A device whose user answers a prompt only when the test lets them.
class HeldDevice final : public localauth::AuthenticationDevice {
 public:
  localauth::BiometryType biometryType() const override { return localauth::BiometryType::Face; }
  bool isBiometryEnrolled() const override { return true; }
  bool isPasscodeSet() const override { return true; }
  bool isLocked() const override { return false; }
  std::uint64_t biometryEnrolmentEpoch() const override { return 1; }
  // Reports that the prompt is up, then blocks the platform's thread until the test sets answer;
  // returning no error code lets the reply continue as approved. Both promises can be used once
  // only, so one HeldDevice serves a single prompt: a second call would fail on set_value or
  // get_future.
  std::optional<localauth::AuthenticationErrorCode> authenticate(localauth::Policy,
                                                                 const localauth::PromptTexts&) override {
    shown.set_value();
    answer.get_future().wait();
    return std::nullopt;
  }
  std::promise<void> shown;
  std::promise<void> answer;
};

// Starts createBiometricKey, cancels the caller while the prompt is up, and answers its failure.
std::exception_ptr createAndCancel(BiometricsProvider& provider, HeldDevice& device) {
  // The completion handler fills this with the caller's exception, or with a null pointer on
  // success.
  std::promise<std::exception_ptr> outcome;
  auto job = platform::async::runWithCompletion<std::string>(
      platform::dispatch::ioDispatcher(),
      provider.createBiometricKey(std::make_shared<const BiometricsParameters>(5)),
      [&outcome](std::optional<std::string>, std::exception_ptr error) { outcome.set_value(error); });
  // Cancelling only after the device reports the prompt makes sure the cancellation meets a
  // waiting prompt, not the start of the call.
  device.shown.get_future().wait();
  // Cancelling does not dismiss the prompt, so the platform's thread is still blocked in the
  // device when the outcome arrives.
  job.cancel();
  return outcome.get_future().get();
}

class BiometricsProviderConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs after the members are built, so the store is created while the temporary
    // container is set.
    encryption_ = std::make_shared<const encryption::VornikEncryptionClient>();
    store_ = std::make_shared<persistence::VornikPlatformPersistenceClient>("BIOMETRICS_TEST");
  }

  // Declaration order is initialisation order: the folder exists before it is set as the
  // container, and device_ exists before installed_ installs it. Destruction runs the other way,
  // so the device is uninstalled before device_ drops its reference.
  testing::TemporaryFolder container_;
  testing::ScopedApplicationContainer containerSetting_{container_.path()};
  std::shared_ptr<HeldDevice> device_ = std::make_shared<HeldDevice>();
  testing::ScopedAuthenticationDevice installed_{device_};
  std::shared_ptr<const encryption::VornikEncryptionClient> encryption_;
  std::shared_ptr<persistence::VornikPlatformPersistenceClient> store_;
};

TEST_F(BiometricsProviderConcurrencyTest, AReplyAfterTheCallerWasCancelledStillInstallsItsPair) {
  BiometricsProvider provider(encryption_, store_);
  const auto error = createAndCancel(provider, *device_);
  try {
    // The failure must be an UnhandledCryptographyError whose cause is a cancellation; an
    // exception of any other type escapes and fails the test.
    std::rethrow_exception(error);
  } catch (const UnhandledCryptographyError& failure) {
    EXPECT_EQ(platform::describeException(failure.cause()), platform::CancellationException().toString());
  }
  const auto sign = [&] {
    return platform::async::runBlocking(platform::dispatch::ioDispatcher(), provider.signWithBiometricKey("AAAA"));
  };
  // The failure has emptied the slot and the reply is still blocked, so signing finds no pair.
  EXPECT_THROW(sign(), MissingBiometricKey);
  // Releases the blocked platform thread, which now builds and installs a pair for a caller that
  // no longer waits.
  device_->answer.set_value();
  // The reply installs its pair after the failure emptied the slot.
  for (;;) {
    try {
      EXPECT_EQ(sign().size(), 88u);
      break;
    } catch (const MissingBiometricKey&) {
      std::this_thread::yield();
    }
  }
}

TEST_F(BiometricsProviderConcurrencyTest, AReplyAfterTheProviderDiedTouchesOnlySharedState) {
  // Held by unique_ptr so the test can destroy the provider while the reply is still blocked.
  auto provider = std::make_unique<BiometricsProvider>(encryption_, store_);
  createAndCancel(*provider, *device_);
  // The provider is destroyed while the platform's thread still waits inside the device.
  provider.reset();
  device_->answer.set_value();
  // The reply holds the encryption client until it ended.
  while (encryption_.use_count() > 1) std::this_thread::yield();
}

}  // namespace
}  // namespace vornik::sdk::biometrics
