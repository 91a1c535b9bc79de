/*
 * Exercises AuthenticationContext against the default device and against SimulatedBiometryDevice
 * instances, either passed to a context directly or installed process-wide with
 * ScopedAuthenticationDevice. Synchronous checks go through canEvaluatePolicy. Asynchronous ones
 * go through the evaluate helper, which turns the reply into a blocking result so each test can
 * check success, error code and the replying thread. Expected codes follow the order of checks in
 * policyUnavailability.
 */
#include "vornik/platform/localauth/AuthenticationContext.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "vornik/testing/SimulatedBiometryDevice.h"

namespace vornik::platform::localauth {
namespace {

using testing::ScopedAuthenticationDevice;
using testing::SimulatedBiometryDevice;

// One reply as evaluate records it; the thread field lets a test check that the reply did not run
// on the caller's thread.
struct Evaluation {
  bool success = false;
  std::optional<Error> error;
  std::thread::id thread;
};

Evaluation evaluate(AuthenticationContext& context, Policy policy, const std::string& reason) {
  std::promise<Evaluation> promise;
  auto future = promise.get_future();
  // The reply captures the promise by reference, and this frame stays alive until set_value has
  // run, because future.get() below waits for it.
  context.evaluatePolicy(policy, reason, [&promise](bool success, std::optional<Error> error) {
    promise.set_value({success, std::move(error), std::this_thread::get_id()});
  });
  return future.get();
}

TEST(AuthenticationContextTest, DefaultDeviceHasNoBiometry) {
  AuthenticationContext context;
  std::optional<Error> error;
  EXPECT_FALSE(context.canEvaluatePolicy(Policy::DeviceOwnerAuthenticationWithBiometrics, &error));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->domain(), kAuthenticationErrorDomain);
  // -6 is AuthenticationErrorCode::BiometryNotAvailable: the default device reports no biometric
  // hardware, and policyUnavailability checks that first.
  EXPECT_EQ(error->code(), -6);
  EXPECT_EQ(context.biometryType(), BiometryType::None);
  // A null error slot is allowed.
  EXPECT_FALSE(context.canEvaluatePolicy(Policy::DeviceOwnerAuthentication, nullptr));

  // evaluatePolicy finds the same unavailability on its prompt thread and replies with it without
  // prompting.
  const auto result = evaluate(context, Policy::DeviceOwnerAuthenticationWithBiometrics, "Sign in");
  EXPECT_FALSE(result.success);
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(result.error->code(), -6);
}

TEST(AuthenticationContextTest, CanEvaluateFollowsTheDeviceState) {
  struct Case {
    const char* name;
    BiometryType type;
    bool passcode;
    bool enrolled;
    std::optional<AuthenticationErrorCode> biometrics;
    std::optional<AuthenticationErrorCode> owner;
  };
  // The "no passcode" case also has enrolled false, yet expects PasscodeNotSet for biometrics,
  // because the passcode is checked before enrolment.
  const Case cases[] = {
      {"ready", BiometryType::Face, /*passcode=*/true, /*enrolled=*/true, std::nullopt, std::nullopt},
      {"no hardware", BiometryType::None, true, false, AuthenticationErrorCode::BiometryNotAvailable, std::nullopt},
      {"no passcode", BiometryType::Fingerprint, false, false, AuthenticationErrorCode::PasscodeNotSet,
       AuthenticationErrorCode::PasscodeNotSet},
      {"not enrolled", BiometryType::Fingerprint, true, false, AuthenticationErrorCode::BiometryNotEnrolled,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto device = std::make_shared<SimulatedBiometryDevice>();
    device->setBiometryType(c.type);
    device->setPasscodeSet(c.passcode);
    device->setEnrolled(c.enrolled);
    AuthenticationContext context(device);
    std::optional<Error> error;
    EXPECT_EQ(context.canEvaluatePolicy(Policy::DeviceOwnerAuthenticationWithBiometrics, &error), !c.biometrics);
    // On success canEvaluatePolicy leaves the slot untouched, so the fresh nullopt stays nullopt
    // and compares equal to an absent expected code.
    EXPECT_EQ(error.has_value() ? std::optional(static_cast<AuthenticationErrorCode>(error->code())) : std::nullopt,
              c.biometrics);
    EXPECT_EQ(context.canEvaluatePolicy(Policy::DeviceOwnerAuthentication, nullptr), !c.owner);
  }
}

TEST(AuthenticationContextTest, ReplyCarriesTheUsersAnswerOnAnotherThread) {
  struct Case {
    const char* name;
    SimulatedBiometryDevice::Answer answer;
    std::optional<AuthenticationErrorCode> error;
  };
  const Case cases[] = {
      {"approve", SimulatedBiometryDevice::Answer::Approve, std::nullopt},
      {"refuse", SimulatedBiometryDevice::Answer::Refuse, AuthenticationErrorCode::AuthenticationFailed},
      {"cancel", SimulatedBiometryDevice::Answer::Cancel, AuthenticationErrorCode::UserCancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto device = std::make_shared<SimulatedBiometryDevice>();
    // Installed before the context is made, because the default constructor takes the current
    // device at construction.
    const ScopedAuthenticationDevice installed(device);
    device->setAnswer(c.answer);
    AuthenticationContext context;
    context.setLocalizedFallbackTitle("Use password");
    context.setLocalizedCancelTitle(std::nullopt);
    const auto result = evaluate(context, Policy::DeviceOwnerAuthenticationWithBiometrics, "Sign in to Vornik");
    EXPECT_EQ(result.success, !c.error);
    EXPECT_EQ(result.error.has_value() ? std::optional(static_cast<AuthenticationErrorCode>(result.error->code()))
                                       : std::nullopt,
              c.error);
    // The reply runs on the thread that evaluatePolicy starts for the prompt.
    EXPECT_NE(result.thread, std::this_thread::get_id());
    ASSERT_EQ(device->promptCount(), 1);
    // The prompt reason comes from the evaluatePolicy argument, and the titles come from the
    // context's setters.
    EXPECT_EQ(device->lastPrompt()->reason, "Sign in to Vornik");
    EXPECT_EQ(device->lastPrompt()->fallbackTitle, "Use password");
    EXPECT_EQ(device->lastPrompt()->cancelTitle, std::nullopt);
  }
}

TEST(AuthenticationContextTest, NoPromptWhenThePolicyCannotBeEvaluated) {
  auto device = std::make_shared<SimulatedBiometryDevice>();
  device->setEnrolled(false);
  AuthenticationContext context(device);
  const auto result = evaluate(context, Policy::DeviceOwnerAuthenticationWithBiometrics, "Sign in");
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.error->code(), static_cast<std::int64_t>(AuthenticationErrorCode::BiometryNotEnrolled));
  // policyUnavailability fails first, so authenticate is never reached.
  EXPECT_EQ(device->promptCount(), 0);
}

TEST(AuthenticationContextTest, EmptyReasonIsRejected) {
  AuthenticationContext context;
  // The empty reason throws before any thread starts, so the empty reply is never called.
  EXPECT_THROW(context.evaluatePolicy(Policy::DeviceOwnerAuthentication, "", [](bool, std::optional<Error>) {}),
               InvalidArgumentException);
}

}  // namespace
}  // namespace vornik::platform::localauth
