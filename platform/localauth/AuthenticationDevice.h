// The device's owner-authentication facilities (biometry, passcode, lock state) as one interface,
// so that the framework and the keychain ask the same device; tests install a simulated one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "vornik/platform/Export.h"
#include "vornik/platform/localauth/AuthenticationError.h"

namespace vornik::platform::localauth {

/// What a policy evaluation asks the user for.
enum class Policy : std::int32_t {
  DeviceOwnerAuthenticationWithBiometrics = 1,  ///< enrolled biometry only
  DeviceOwnerAuthentication = 2,                ///< biometry, falling back to the passcode
};

enum class BiometryType { None, Fingerprint, Face };

/// The texts of one prompt.
struct PromptTexts {
  std::string reason;
  std::optional<std::string> fallbackTitle;
  std::optional<std::string> cancelTitle;
};

/// One device. Every member may be called from any thread at any time.
class VORNIK_PLATFORM_EXPORT AuthenticationDevice {
 public:
  virtual ~AuthenticationDevice();

  virtual BiometryType biometryType() const = 0;
  virtual bool isBiometryEnrolled() const = 0;
  virtual bool isPasscodeSet() const = 0;
  /// True while the device is locked: items that need an unlocked device cannot be used.
  virtual bool isLocked() const = 0;
  /// A value that changes whenever the set of enrolled biometry changes (an "enrolment epoch").
  virtual std::uint64_t biometryEnrolmentEpoch() const = 0;
  /// Shows the prompt and blocks the calling thread until the user answers. Called only when the
  /// policy can be evaluated. Answers nothing on success, else the reason of the failure.
  virtual std::optional<AuthenticationErrorCode> authenticate(Policy policy, const PromptTexts& texts) = 0;
};

/// Why `policy` cannot be evaluated on `device` right now, or nothing when it can.
VORNIK_PLATFORM_EXPORT std::optional<AuthenticationErrorCode> policyUnavailability(
    const AuthenticationDevice& device, Policy policy);

/// The device of the process. By default a device without biometric hardware, without a passcode
/// and never locked. Thread-safe.
VORNIK_PLATFORM_EXPORT std::shared_ptr<AuthenticationDevice> currentAuthenticationDevice();

/// Replaces the device of the process (tests install a simulated one); null goes back to the
/// default. Evaluations already running keep the device they started with. Thread-safe.
VORNIK_PLATFORM_EXPORT void setAuthenticationDevice(std::shared_ptr<AuthenticationDevice> device);

}  // namespace vornik::platform::localauth
