/*
 * Supplies the process's authentication device and decides whether a policy can be evaluated on a
 * given device. A process-wide setting holds the installed device. When that setting holds null,
 * currentAuthenticationDevice hands out one shared DeviceWithoutBiometry, created on first use.
 * policyUnavailability reads only the device's state queries, so a real or simulated device in the
 * same state gets the same answer.
 */
#include "vornik/platform/localauth/AuthenticationDevice.h"

#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/foundation/ProcessSetting.h"

namespace vornik::platform::localauth {
namespace {

// A machine without biometric hardware and without a device passcode.
class DeviceWithoutBiometry final : public AuthenticationDevice {
 public:
  BiometryType biometryType() const override { return BiometryType::None; }
  bool isBiometryEnrolled() const override { return false; }
  bool isPasscodeSet() const override { return false; }
  bool isLocked() const override { return false; }
  std::uint64_t biometryEnrolmentEpoch() const override { return 0; }
  // evaluatePolicy never reaches this, because policyUnavailability already fails for this device:
  // BiometryNotAvailable for biometrics, PasscodeNotSet otherwise.
  std::optional<AuthenticationErrorCode> authenticate(Policy, const PromptTexts&) override {
    return AuthenticationErrorCode::BiometryNotAvailable;
  }
};

ProcessSetting<std::shared_ptr<AuthenticationDevice>>& deviceSetting() {
  static NoDestructor<ProcessSetting<std::shared_ptr<AuthenticationDevice>>> setting;
  return *setting;
}

std::shared_ptr<AuthenticationDevice> defaultDevice() {
  static const NoDestructor<std::shared_ptr<AuthenticationDevice>> device(std::make_shared<DeviceWithoutBiometry>());
  return *device;
}

}  // namespace

AuthenticationDevice::~AuthenticationDevice() = default;

std::optional<AuthenticationErrorCode> policyUnavailability(const AuthenticationDevice& device, Policy policy) {
  // Checks run in a fixed order and the first failure wins: a fingerprint device with no passcode
  // and no enrolment gives PasscodeNotSet.
  switch (policy) {
    case Policy::DeviceOwnerAuthenticationWithBiometrics:
      if (device.biometryType() == BiometryType::None) return AuthenticationErrorCode::BiometryNotAvailable;
      if (!device.isPasscodeSet()) return AuthenticationErrorCode::PasscodeNotSet;
      if (!device.isBiometryEnrolled()) return AuthenticationErrorCode::BiometryNotEnrolled;
      return std::nullopt;
    case Policy::DeviceOwnerAuthentication:
      if (!device.isPasscodeSet()) return AuthenticationErrorCode::PasscodeNotSet;
      return std::nullopt;
  }
  // Reached only for a Policy value outside both enumerators.
  return AuthenticationErrorCode::InvalidContext;
}

std::shared_ptr<AuthenticationDevice> currentAuthenticationDevice() {
  auto device = deviceSetting().get();
  // A null setting, including one cleared by setAuthenticationDevice(nullptr), falls back to the
  // default device.
  return device ? device : defaultDevice();
}

void setAuthenticationDevice(std::shared_ptr<AuthenticationDevice> device) { deviceSetting().set(std::move(device)); }

}  // namespace vornik::platform::localauth
