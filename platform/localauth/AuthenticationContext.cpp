#include "vornik/platform/localauth/AuthenticationContext.h"

#include <memory>
#include <utility>

#include "vornik/platform/dispatch/ThreadOwner.h"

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
  // The prompt blocks until the user answers, so each runs on a thread of its own (on a shared
  // pool, prompts could hold every thread while work they wait for is queued); the reply is called
  // there, as the platform calls it on a queue of its own. An approval that comes once the process
  // stops is answered as a cancellation by the system: the reply's work (restoring keys, say) would
  // otherwise run beside the libraries' exit.
  auto shared = std::make_shared<Reply>(std::move(reply));
  auto prompt = [device = device_, policy, texts = std::move(texts), reply = shared] {
    auto failure = policyUnavailability(*device, policy);
    if (!failure) failure = device->authenticate(policy, texts);
    if (!failure && dispatch::isShuttingDown()) failure = AuthenticationErrorCode::SystemCancel;
    if (failure) {
      (*reply)(false, authenticationError(*failure));
    } else {
      (*reply)(true, std::nullopt);
    }
  };
  if (!dispatch::startOwnedThread("vornik-la", "a local-authentication prompt", std::move(prompt), {})) {
    (*shared)(false, authenticationError(AuthenticationErrorCode::SystemCancel));
  }
}

BiometryType AuthenticationContext::biometryType() const { return device_->biometryType(); }

}  // namespace vornik::platform::localauth
