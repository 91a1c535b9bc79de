#include "vornik/platform/localauth/AuthenticationContext.h"

#include <thread>
#include <utility>

namespace vornik::platform::localauth {

AuthenticationContext::AuthenticationContext() : device_(currentAuthenticationDevice()) {}

AuthenticationContext::AuthenticationContext(std::shared_ptr<AuthenticationDevice> device)
    : device_(device ? std::move(device) : currentAuthenticationDevice()) {}

bool AuthenticationContext::canEvaluatePolicy(Policy policy, std::optional<Error>* error) const {
  const auto unavailable = policyUnavailability(*device_, policy);
  if (!unavailable) return true;
  if (error != nullptr) *error = authenticationError(*unavailable);
  return false;
}

void AuthenticationContext::evaluatePolicy(Policy policy, const std::string& localizedReason, Reply reply) {
  if (localizedReason.empty()) throw InvalidArgumentException("localizedReason must not be empty");
  if (!reply) throw InvalidArgumentException("reply must not be empty");
  PromptTexts texts{localizedReason, fallbackTitle_, cancelTitle_};
  // The prompt blocks until the user answers, so it runs on a thread of its own; the reply is
  // called there, as the platform calls it on a queue of its own.
  std::thread([device = device_, policy, texts = std::move(texts), reply = std::move(reply)] {
    auto failure = policyUnavailability(*device, policy);
    if (!failure) failure = device->authenticate(policy, texts);
    if (failure) {
      reply(false, authenticationError(*failure));
    } else {
      reply(true, std::nullopt);
    }
  }).detach();
}

BiometryType AuthenticationContext::biometryType() const { return device_->biometryType(); }

}  // namespace vornik::platform::localauth
