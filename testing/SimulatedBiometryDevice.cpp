/*
 * Simulates the local authentication hardware. The setters store each piece of state under one
 * mutex and the overridden queries read it back, so a test can change the device while the code
 * under test polls it. The enrolment epoch is the only derived value: it starts random and grows
 * by one on each enrolment change. authenticate() records the prompt and answers from the scripted
 * Answer.
 */
#include "vornik/testing/SimulatedBiometryDevice.h"

#include <random>

namespace vornik::testing {

using platform::localauth::AuthenticationErrorCode;
using platform::localauth::BiometryType;

SimulatedBiometryDevice::SimulatedBiometryDevice() {
  // Devices start from unrelated epochs, as two real devices would.
  std::random_device random;
  // Two 32-bit draws make one 64-bit value, the first draw in the high half.
  epoch_ = (std::uint64_t{random()} << 32) | random();
}

void SimulatedBiometryDevice::setBiometryType(BiometryType type) {
  const std::lock_guard lock(mutex_);
  type_ = type;
}

void SimulatedBiometryDevice::setEnrolled(bool enrolled) {
  const std::lock_guard lock(mutex_);
  // Only a real change counts: setEnrolled(true) on an already enrolled device keeps the epoch.
  if (enrolled_ != enrolled) ++epoch_;
  enrolled_ = enrolled;
}

void SimulatedBiometryDevice::changeEnrolment() {
  const std::lock_guard lock(mutex_);
  ++epoch_;
}

void SimulatedBiometryDevice::setPasscodeSet(bool set) {
  const std::lock_guard lock(mutex_);
  passcodeSet_ = set;
}

void SimulatedBiometryDevice::setLocked(bool locked) {
  const std::lock_guard lock(mutex_);
  locked_ = locked;
}

void SimulatedBiometryDevice::setAnswer(Answer answer) {
  const std::lock_guard lock(mutex_);
  answer_ = answer;
}

int SimulatedBiometryDevice::promptCount() const {
  const std::lock_guard lock(mutex_);
  return promptCount_;
}

std::optional<platform::localauth::PromptTexts> SimulatedBiometryDevice::lastPrompt() const {
  const std::lock_guard lock(mutex_);
  return lastPrompt_;
}

BiometryType SimulatedBiometryDevice::biometryType() const {
  const std::lock_guard lock(mutex_);
  return type_;
}

bool SimulatedBiometryDevice::isBiometryEnrolled() const {
  const std::lock_guard lock(mutex_);
  return enrolled_;
}

bool SimulatedBiometryDevice::isPasscodeSet() const {
  const std::lock_guard lock(mutex_);
  return passcodeSet_;
}

bool SimulatedBiometryDevice::isLocked() const {
  const std::lock_guard lock(mutex_);
  return locked_;
}

std::uint64_t SimulatedBiometryDevice::biometryEnrolmentEpoch() const {
  const std::lock_guard lock(mutex_);
  return epoch_;
}

std::optional<AuthenticationErrorCode> SimulatedBiometryDevice::authenticate(
    platform::localauth::Policy, const platform::localauth::PromptTexts& texts) {
  const std::lock_guard lock(mutex_);
  // The prompt is counted and answered whatever the policy and the lock, passcode or enrolment
  // state; nullopt means the user approved.
  ++promptCount_;
  lastPrompt_ = texts;
  switch (answer_) {
    case Answer::Approve: return std::nullopt;
    case Answer::Refuse: return AuthenticationErrorCode::AuthenticationFailed;
    case Answer::Cancel: return AuthenticationErrorCode::UserCancel;
  }
  // Reached only for a value outside the three answers.
  return AuthenticationErrorCode::AuthenticationFailed;
}

ScopedAuthenticationDevice::ScopedAuthenticationDevice(
    std::shared_ptr<platform::localauth::AuthenticationDevice> device) {
  platform::localauth::setAuthenticationDevice(std::move(device));
}

// Passes null on destruction, whatever device was installed before this object.
ScopedAuthenticationDevice::~ScopedAuthenticationDevice() { platform::localauth::setAuthenticationDevice(nullptr); }

}  // namespace vornik::testing
