// VornikCAPTCHAProvider: reCAPTCHA Enterprise tokens for the login action, from at most one client
// made for the project's site key. It never fails toward its caller: without a client, or when
// the service fails, it answers the empty text, and it prints each failure of the service as one
// line on standard output.
//
// Threads: the client is read and replaced under a mutex, so every member may run on any number of
// threads at once. The selector forms start each call as an independent task on the I/O
// dispatcher and call their completion from that task, on one of its threads; the provider must
// outlive the call (the shared instance always does).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <asio/awaitable.hpp>

#include "vornik/native-utils/Export.h"
#include "vornik/platform/recaptcha/Recaptcha.h"

namespace vornik::native {

class VORNIK_NATIVE_EXPORT VornikCAPTCHAProvider {
 public:
  using Client = std::shared_ptr<platform::recaptcha::RecaptchaClient>;

  /// The process-wide instance, created on first use (once, whichever threads ask) and never
  /// destroyed.
  static VornikCAPTCHAProvider& shared();

  /// A provider without a client.
  VornikCAPTCHAProvider();
  virtual ~VornikCAPTCHAProvider();
  VornikCAPTCHAProvider(const VornikCAPTCHAProvider&) = delete;
  VornikCAPTCHAProvider& operator=(const VornikCAPTCHAProvider&) = delete;

  /// The client held, or null.
  virtual Client captchaClient() const;
  /// Replaces the client held (null: none).
  virtual void setCaptchaClient(Client client);

  /// True when a client is held. Synchronous.
  virtual bool isConfigured() const;

  /// A token for the login action from the held client, executed with the library's default
  /// timeout; "" without a client (the service is not asked) or when the execution fails (one
  /// line printed). Raises only CancellationException when the calling task is cancelled.
  virtual asio::awaitable<std::string> executeRecaptcha();

  /// Fetches a client for `siteKey` (passed unchanged) and holds it in place of the one held
  /// before. A failed fetch prints one line and keeps the client held before. Raises only
  /// CancellationException when the calling task is cancelled.
  virtual asio::awaitable<void> setCaptchaClient(std::string siteKey);

  // ---- Selector forms: an independent task each, completion called exactly once from it.

  /// executeRecaptcha(); `completion` receives the token or "". An empty `completion` is not called.
  void executeRecaptchaWithCompletionHandler(std::function<void(std::string token)> completion);
  /// setCaptchaClient(siteKey); `completion` is called when it ended, whatever the outcome. An
  /// empty `completion` is not called.
  void setCaptchaClientWithSiteKey(std::string siteKey, std::function<void()> completion);

 private:
  mutable std::mutex mutex_;
  Client client_;
};

}  // namespace vornik::native
