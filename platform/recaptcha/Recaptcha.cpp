#include "vornik/platform/recaptcha/Recaptcha.h"

#include <mutex>
#include <utility>

#include "vornik/platform/dispatch/Dispatcher.h"

namespace vornik::platform::recaptcha {
namespace {

// A platform without the reCAPTCHA Enterprise service: no client can be fetched.
class UnavailableBackend final : public RecaptchaBackend {
 public:
  void fetchClient(const std::string&, FetchCompletion completion) override {
    if (!completion) return;
    dispatch::ioDispatcher().post([completion = std::move(completion)] {
      completion(std::make_exception_ptr(RecaptchaError(
                     RecaptchaErrorCode::Unavailable, "The reCAPTCHA Enterprise service is not available on this platform")),
                 nullptr);
    });
  }
};

struct BackendSetting {
  std::mutex mutex;
  std::shared_ptr<RecaptchaBackend> backend;
};

BackendSetting& backendSetting() {
  static auto* setting = new BackendSetting();  // never destroyed: usable until the process ends
  return *setting;
}

std::shared_ptr<RecaptchaBackend> defaultBackend() {
  static const auto* backend = new std::shared_ptr<RecaptchaBackend>(std::make_shared<UnavailableBackend>());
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
  if (!completion) return;
  currentRecaptchaBackend()->fetchClient(siteKey, std::move(completion));
}

std::shared_ptr<RecaptchaBackend> currentRecaptchaBackend() {
  auto& setting = backendSetting();
  const std::lock_guard lock(setting.mutex);
  return setting.backend ? setting.backend : defaultBackend();
}

void setRecaptchaBackend(std::shared_ptr<RecaptchaBackend> backend) {
  auto& setting = backendSetting();
  const std::lock_guard lock(setting.mutex);
  setting.backend = std::move(backend);
}

}  // namespace vornik::platform::recaptcha
