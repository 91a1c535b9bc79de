/*
 * Gives the process one telemetry object, owned through a shared pointer, and adapts its
 * callback-style getTelemetryID both to a coroutine and to a completion handler. configure passes
 * the public token and the optional domain on unchanged. getTelemetryId waits for the callback
 * through CancellableWait, and the completion form runs that coroutine on the I/O dispatcher,
 * passing "" when no id came back.
 */
#include "vornik/native-utils/VornikDFPProvider.h"

#include <exception>
#include <utility>

#include "vornik/platform/async/CancellableWait.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/telemetry/run/VornikDFP.h"

namespace vornik::native {

using platform::async::CancellableWait;

VornikDFPProvider& VornikDFPProvider::shared() {
  static auto* instance = new VornikDFPProvider();  // never destroyed
  return *instance;
}

VornikDFPProvider::VornikDFPProvider() : vornikDFP_(std::make_shared<dfp::VornikDFP>()) {}

VornikDFPProvider::~VornikDFPProvider() = default;

void VornikDFPProvider::configure(const std::string& publicToken, const std::optional<std::string>& dfppaDomain) {
  vornikDFP_->configureWithPublicToken(publicToken, dfppaDomain);
}

asio::awaitable<std::string> VornikDFPProvider::getTelemetryId() {
  // The frame holds its own reference, so the object that start points at stays alive through the
  // suspension.
  const std::shared_ptr<dfp::VornikDFP> telemetry = vornikDFP_;
  auto start = [&telemetry](CancellableWait<std::string>::Completion completion) {
    telemetry->getTelemetryID([completion](const std::string& answer) { completion.resume(answer); });
  };
  std::string answer = co_await CancellableWait<std::string>::wait(start);
  co_return answer;
}

void VornikDFPProvider::getTelemetryIdWithCompletionHandler(std::function<void(std::string telemetryId)> completion) {
  platform::async::runWithCompletion<std::string>(
      platform::dispatch::ioDispatcher(), getTelemetryId(),
      [completion = std::move(completion)](std::optional<std::string> id, std::exception_ptr) {
        if (completion) completion(id.value_or(std::string()));
      });
}

}  // namespace vornik::native
