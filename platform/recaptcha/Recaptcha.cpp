/*
 * Chooses where reCAPTCHA clients come from. A process-wide setting holds an installed backend,
 * and when that setting is empty every fetch goes to a default backend that fails. The default
 * answers each fetch with an Unavailable RecaptchaError posted to the I/O dispatcher, so the
 * completion never runs inside the fetchClient call.
 */
#include "vornik/platform/recaptcha/Recaptcha.h"

#include <memory>
#include <mutex>
#include <utility>

#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/foundation/ProcessSetting.h"

namespace vornik::platform::recaptcha {
namespace {

// A platform without the reCAPTCHA Enterprise service: no client can be fetched.
class UnavailableBackend final : public RecaptchaBackend {
 public:
  void fetchClient(const std::string&, FetchCompletion completion) override {
    // An empty completion is never posted, so it is never called.
    if (!completion) return;
    // The answer is the same failure whether it runs on the I/O dispatcher or, dropped by the
    // stop, on the stopping thread.
    auto answer = [completion = std::make_shared<FetchCompletion>(std::move(completion))] {
      (*completion)(std::make_exception_ptr(RecaptchaError(RecaptchaErrorCode::Unavailable,
                                                           "The reCAPTCHA Enterprise service is not available on this platform")),
                    nullptr);
    };
    // The completion sits behind a shared_ptr, so both copies of `answer` passed here share one
    // callable instead of each copying it.
    dispatch::postCompletion(dispatch::ioDispatcher(), answer, answer);
  }
};

ProcessSetting<std::shared_ptr<RecaptchaBackend>>& backendSetting() {
  static NoDestructor<ProcessSetting<std::shared_ptr<RecaptchaBackend>>> setting;
  return *setting;
}

std::shared_ptr<RecaptchaBackend> defaultBackend() {
  static const NoDestructor<std::shared_ptr<RecaptchaBackend>> backend(std::make_shared<UnavailableBackend>());
  return *backend;
}

}  // namespace

RecaptchaError::RecaptchaError(RecaptchaErrorCode code, std::string errorMessage)
    : Throwable(errorMessage), code_(code), errorMessage_(std::move(errorMessage)) {}

std::string RecaptchaError::qualifiedName() const { return "vornik.platform.recaptcha.RecaptchaError"; }

RecaptchaAction RecaptchaAction::login() { return RecaptchaAction("login"); }

RecaptchaClient::~RecaptchaClient() = default;
RecaptchaBackend::~RecaptchaBackend() = default;

void fetchClient(const std::string& siteKey, FetchCompletion completion) {
  // Returning before the backend is looked up means an empty completion never reaches any backend.
  if (!completion) return;
  currentRecaptchaBackend()->fetchClient(siteKey, std::move(completion));
}

std::shared_ptr<RecaptchaBackend> currentRecaptchaBackend() {
  // Copies the shared_ptr out, so the caller keeps this backend even if another thread replaces
  // it.
  auto backend = backendSetting().get();
  // An empty setting, whether never set or reset with null, falls back to the default backend.
  return backend ? backend : defaultBackend();
}

void setRecaptchaBackend(std::shared_ptr<RecaptchaBackend> backend) {
  backendSetting().set(std::move(backend));
}

}  // namespace vornik::platform::recaptcha
