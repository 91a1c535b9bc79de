// The reCAPTCHA Enterprise client: a client fetched for a site key executes actions and answers
// tokens. The service is reached through a backend; the default backend is that of a platform
// without the service, and tests install a simulated one (testing/SimulatedRecaptchaService.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform::recaptcha {

/// Codes of the client library's errors.
enum class RecaptchaErrorCode : std::int32_t {
  Unknown = 0,
  NetworkError = 1,    ///< the service could not be reached
  InvalidSiteKey = 2,  ///< the site key is not known to the service
  InvalidAction = 3,   ///< the action name is not accepted
  Timeout = 4,         ///< the execution did not finish within its timeout
  Unavailable = 5,     ///< the service is not available on this platform
};

/// The client library's own error type: a code and a message text.
class VORNIK_PLATFORM_EXPORT RecaptchaError : public Throwable {
 public:
  RecaptchaError(RecaptchaErrorCode code, std::string errorMessage);

  RecaptchaErrorCode code() const noexcept { return code_; }
  /// The library's message text of the error.
  const std::string& errorMessage() const noexcept { return errorMessage_; }
  std::string qualifiedName() const override;

 private:
  RecaptchaErrorCode code_;
  std::string errorMessage_;
};

/// An action that a client executes, named by its text.
struct VORNIK_PLATFORM_EXPORT RecaptchaAction {
  explicit RecaptchaAction(std::string name) : action(std::move(name)) {}
  /// The library's predefined login action ("login").
  static RecaptchaAction login();

  std::string action;
};

/// The library's default timeout of an execution.
inline constexpr std::chrono::milliseconds kDefaultExecuteTimeout{10000};

/// Called exactly once: with a null `error` and the token, or with the failure (a RecaptchaError
/// as a rule) and an empty token. It may run on any thread, never inside the call that started it.
using ExecuteCompletion = std::function<void(std::exception_ptr error, std::string token)>;

/// A client of the service, made for one site key. Shared by its holders; thread-safe.
class VORNIK_PLATFORM_EXPORT RecaptchaClient {
 public:
  virtual ~RecaptchaClient();
  /// Executes `action`; the service gives up after `timeout`. The client keeps `completion` until
  /// it has called it.
  virtual void execute(const RecaptchaAction& action, std::chrono::milliseconds timeout,
                       ExecuteCompletion completion) = 0;
};

/// Called exactly once: with a null `error` and a client, or with the failure and null. It may
/// run on any thread, never inside the call that started it.
using FetchCompletion = std::function<void(std::exception_ptr error, std::shared_ptr<RecaptchaClient> client)>;

/// Where clients come from. Every member may be called from any thread at any time.
class VORNIK_PLATFORM_EXPORT RecaptchaBackend {
 public:
  virtual ~RecaptchaBackend();
  virtual void fetchClient(const std::string& siteKey, FetchCompletion completion) = 0;
};

/// Fetches a client for `siteKey` (passed unchanged) from the current backend. The default backend
/// fails every fetch with RecaptchaError (code Unavailable), on a thread of the I/O dispatcher; when
/// shutdown() (platform/dispatch/ThreadOwner.h) keeps it from running there, on the thread that
/// stops (at once on the calling thread once the stop is done).
/// An empty `completion` is not called. Thread-safe.
VORNIK_PLATFORM_EXPORT void fetchClient(const std::string& siteKey, FetchCompletion completion);

/// The backend of the process. Thread-safe.
VORNIK_PLATFORM_EXPORT std::shared_ptr<RecaptchaBackend> currentRecaptchaBackend();

/// Replaces the backend of the process (tests install a simulated service); null goes back to the
/// default. Fetches already started keep the backend they started with. Thread-safe.
VORNIK_PLATFORM_EXPORT void setRecaptchaBackend(std::shared_ptr<RecaptchaBackend> backend);

}  // namespace vornik::platform::recaptcha
