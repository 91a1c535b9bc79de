// A scripted Sign in with Apple service for the authorization controller.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vornik/platform/authservices/AppleIDProvider.h"
#include "vornik/platform/authservices/AuthorizationController.h"

namespace vornik::testing {

/// Answers Apple ID requests as the test scripted: a credential (with or without identity token
/// and name parts), the user's cancellation, a credential of another kind, or nothing until the
/// test releases it (to cancel meanwhile). Records what every request asked for. Install it with
/// platform::authservices::setAuthorizationBackend. Thread-safe.
class SimulatedAppleIDBackend final : public platform::authservices::AuthorizationBackend {
 public:
  /// What one request asked for, and whether the controller was cancelled by the time it ended.
  struct Seen {
    std::vector<std::string> scopes;
    std::optional<std::string> nonce;
    bool cancelled = false;
  };

  void answerWithCredential(std::optional<std::string> identityToken,
                            std::optional<platform::authservices::PersonNameComponents> fullName);
  /// The user closes the sheet: AuthorizationErrorCode::Canceled.
  void answerWithUserCancellation();
  /// A passkey assertion instead of an Apple ID credential.
  void answerWithOtherCredential();
  /// perform() blocks until release(); its answer is then the user's cancellation.
  void holdUntilReleased();
  void release();
  /// Blocks until `count` requests have reached perform().
  void waitForRequests(std::size_t count);
  /// Blocks until `count` requests have been answered (seen() then holds them).
  void waitForAnswers(std::size_t count);

  std::vector<Seen> seen() const;

  std::variant<platform::authservices::Authorization, platform::Error> perform(
      const std::vector<std::shared_ptr<const platform::authservices::AuthorizationRequest>>& requests,
      platform::authservices::RequestOptions options, const std::atomic<bool>& cancelled) override;

 private:
  enum class Mode { credential, userCancels, otherCredential, hold };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Mode mode_ = Mode::userCancels;
  std::optional<std::string> identityToken_;
  std::optional<platform::authservices::PersonNameComponents> fullName_;
  bool released_ = false;
  std::size_t arrived_ = 0;
  std::vector<Seen> seen_;
};

}  // namespace vornik::testing
