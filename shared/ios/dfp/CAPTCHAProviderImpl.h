// The platform's CAPTCHA provider: tokens from the process-wide VornikCAPTCHAProvider.
#pragma once

#include <chrono>
#include <string>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/dfp/DFPProviders.h"
#include "vornik/shared/ios/dfp/ProviderSettings.h"

namespace vornik::native {
class VornikCAPTCHAProvider;
}

namespace vornik::sdk::dfp {

/// The token when the CAPTCHA provider answers nothing.
inline constexpr const char kNoCaptchaReturned[] = "NO_CAPTCHA_RETURNED";

/// Wraps the native CAPTCHA provider. The client it initialises is process-wide: every wrapper sees
/// it through `isConfigured`. Holds no state of its own; thread-safe.
///
/// Each wait for the native provider ends after the wait limit as a missing answer does: a CAPTCHA
/// service that never answers must not hold a protected request for ever. A late answer is ignored.
class VORNIK_SDK_EXPORT CAPTCHAProviderImpl final : public CAPTCHAProvider {
 public:
  /// On VornikCAPTCHAProvider::shared(). Raises InvalidArgumentException when `waitLimit` is not
  /// positive.
  explicit CAPTCHAProviderImpl(std::chrono::milliseconds waitLimit = kDefaultProviderWaitLimit);
  /// On `provider`, which must outlive the wrapper and every call it started (tests use a
  /// provider of their own).
  CAPTCHAProviderImpl(native::VornikCAPTCHAProvider& provider, std::chrono::milliseconds waitLimit);

  /// Whether the native provider holds a client; synchronous, on the calling thread.
  bool isConfigured() const override;
  /// The native provider's token, handed on unchanged (also ""); "NO_CAPTCHA_RETURNED" when it
  /// answers nothing within the wait limit. The request is sent from the calling task, which
  /// resumes on its own executor. Raises only CancellationException.
  asio::awaitable<std::string> getCAPTCHAToken() override;
  /// Has the native provider fetch a client for `siteKey`; completes when it reports back or the
  /// wait limit passed. Raises only CancellationException.
  asio::awaitable<void> initialize(std::string siteKey) override;

  std::chrono::milliseconds waitLimit() const { return waitLimit_; }

 private:
  native::VornikCAPTCHAProvider& provider_;
  std::chrono::milliseconds waitLimit_;
};

}  // namespace vornik::sdk::dfp
