// A simulated device for tests: biometric hardware, enrolment, passcode and lock state, and the
// user's answer to each prompt, all set by the test.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "vornik/platform/localauth/AuthenticationDevice.h"

namespace vornik::testing {

class SimulatedBiometryDevice final : public platform::localauth::AuthenticationDevice {
 public:
  /// How the simulated user answers a prompt.
  enum class Answer { Approve, Refuse, Cancel };

  /// Face biometry, enrolled, passcode set, unlocked; every prompt approved.
  SimulatedBiometryDevice();

  void setBiometryType(platform::localauth::BiometryType type);
  /// Enrolling or removing biometry changes the enrolment epoch.
  void setEnrolled(bool enrolled);
  /// A different set of biometry is enrolled now (say, another finger): a new enrolment epoch.
  void changeEnrolment();
  void setPasscodeSet(bool set);
  void setLocked(bool locked);
  /// The answer to every prompt from now on.
  void setAnswer(Answer answer);

  /// Prompts shown so far, and the texts of the last one.
  int promptCount() const;
  std::optional<platform::localauth::PromptTexts> lastPrompt() const;

  platform::localauth::BiometryType biometryType() const override;
  bool isBiometryEnrolled() const override;
  bool isPasscodeSet() const override;
  bool isLocked() const override;
  std::uint64_t biometryEnrolmentEpoch() const override;
  std::optional<platform::localauth::AuthenticationErrorCode> authenticate(
      platform::localauth::Policy policy, const platform::localauth::PromptTexts& texts) override;

 private:
  mutable std::mutex mutex_;
  platform::localauth::BiometryType type_ = platform::localauth::BiometryType::Face;
  bool enrolled_ = true;
  bool passcodeSet_ = true;
  bool locked_ = false;
  std::uint64_t epoch_;
  Answer answer_ = Answer::Approve;
  int promptCount_ = 0;
  std::optional<platform::localauth::PromptTexts> lastPrompt_;
};

/// Makes `device` the process's authentication device until this object dies, then restores the
/// default device.
class ScopedAuthenticationDevice {
 public:
  explicit ScopedAuthenticationDevice(std::shared_ptr<platform::localauth::AuthenticationDevice> device);
  ~ScopedAuthenticationDevice();
  ScopedAuthenticationDevice(const ScopedAuthenticationDevice&) = delete;
  ScopedAuthenticationDevice& operator=(const ScopedAuthenticationDevice&) = delete;
};

}  // namespace vornik::testing
