/*
 * Plays the Sign in with Apple side of the authorization controller from a script the test sets.
 * The setters store mode_ and its data under mutex_. When a request arrives, perform() counts it
 * in arrived_, may block in hold mode until release(), then records a Seen entry and answers from
 * the current mode. One condition variable, changed_, wakes both a blocked perform() and test
 * threads waiting in waitForRequests() or waitForAnswers().
 */
#include "vornik/testing/SimulatedAppleIDBackend.h"

#include <utility>

namespace vornik::testing {

namespace auth = platform::authservices;

void SimulatedAppleIDBackend::answerWithCredential(std::optional<std::string> identityToken,
                                                   std::optional<auth::PersonNameComponents> fullName) {
  const std::lock_guard lock(mutex_);
  mode_ = Mode::credential;
  identityToken_ = std::move(identityToken);
  fullName_ = std::move(fullName);
}

void SimulatedAppleIDBackend::answerWithUserCancellation() {
  const std::lock_guard lock(mutex_);
  mode_ = Mode::userCancels;
}

void SimulatedAppleIDBackend::answerWithOtherCredential() {
  const std::lock_guard lock(mutex_);
  mode_ = Mode::otherCredential;
}

void SimulatedAppleIDBackend::holdUntilReleased() {
  const std::lock_guard lock(mutex_);
  mode_ = Mode::hold;
  // released_ is reset here and never by perform(), so after one release() every later held
  // request passes straight through until holdUntilReleased() is called again.
  released_ = false;
}

void SimulatedAppleIDBackend::release() {
  {
    const std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

void SimulatedAppleIDBackend::waitForRequests(std::size_t count) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return arrived_ >= count; });
}

void SimulatedAppleIDBackend::waitForAnswers(std::size_t count) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return seen_.size() >= count; });
}

std::vector<SimulatedAppleIDBackend::Seen> SimulatedAppleIDBackend::seen() const {
  const std::lock_guard lock(mutex_);
  return seen_;
}

std::variant<auth::Authorization, platform::Error> SimulatedAppleIDBackend::perform(
    const std::vector<std::shared_ptr<const auth::AuthorizationRequest>>& requests, auth::RequestOptions,
    const std::atomic<bool>& cancelled) {
  const auto* request = dynamic_cast<const auth::AppleIDRequest*>(requests.front().get());
  if (request == nullptr) {
    return auth::authorizationError(auth::AuthorizationErrorCode::NotHandled, "Not an Apple ID request.");
  }
  std::unique_lock lock(mutex_);
  // arrived_ counts a request before any hold, so waitForRequests() returns while that request is
  // still blocked; seen_ only grows once the hold has ended.
  ++arrived_;
  changed_.notify_all();
  if (mode_ == Mode::hold) changed_.wait(lock, [this] { return released_; });
  // The cancellation flag is read after the hold ends, so a cancel made while the request was held
  // shows as true in seen().
  seen_.push_back({request->requestedScopes(), request->nonce(), cancelled.load()});
  changed_.notify_all();
  // The mode is read again after the hold, so a test that changes it before release() gets that
  // new answer; hold left in place ends as the user's cancellation.
  switch (mode_) {
    case Mode::credential: {
      std::optional<platform::Data> token;
      if (identityToken_) token = platform::Data(identityToken_->data(), identityToken_->size());
      return auth::Authorization{std::make_shared<const auth::AppleIDCredential>(
          "user-1", std::move(token), std::nullopt, fullName_, std::nullopt)};
    }
    case Mode::otherCredential:
      return auth::Authorization{std::make_shared<const auth::PublicKeyCredentialAssertion>(
          platform::Data(), platform::Data(), platform::Data(), platform::Data(), platform::Data())};
    case Mode::userCancels:
    case Mode::hold:
      break;
  }
  return auth::authorizationError(auth::AuthorizationErrorCode::Canceled,
                                  "The operation couldn't be completed. The user canceled the request.");
}

}  // namespace vornik::testing
