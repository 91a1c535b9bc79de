/*
 * Adapts the native DFP provider's callback to a coroutine. telemetryIdFrom sends the request and
 * waits through detail::awaitAnswer, and getTelemetryId runs that wait on the main dispatcher.
 * Construction configures the native provider at once, so a later wrapper's token and domain
 * replace an earlier one's for every wrapper.
 */
#include "vornik/shared/ios/dfp/DFPProviderImpl.h"

#include <functional>
#include <optional>
#include <utility>

#include "vornik/native-utils/VornikDFPProvider.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/shared/ios/dfp/ProviderWait.h"

namespace vornik::sdk::dfp {
namespace {

// Yields the provider's id unchanged, or kMissingTelemetryId when no answer arrives within limit.
asio::awaitable<std::string> telemetryIdFrom(native::VornikDFPProvider& provider, std::chrono::milliseconds limit) {
  std::function<void(detail::AnswerSink)> send = [&provider](detail::AnswerSink sink) {
    provider.getTelemetryIdWithCompletionHandler([sink](std::string id) { sink(std::move(id)); });
  };
  const std::optional<std::string> id = co_await detail::awaitAnswer(std::move(send), limit);
  co_return id.value_or(kMissingTelemetryId);
}

}  // namespace

DFPProviderImpl::DFPProviderImpl(const std::string& publicToken, const std::string& dfppaDomain,
                                 std::chrono::milliseconds waitLimit)
    : DFPProviderImpl(native::VornikDFPProvider::shared(), publicToken, dfppaDomain, waitLimit) {}

DFPProviderImpl::DFPProviderImpl(native::VornikDFPProvider& provider, const std::string& publicToken,
                                 const std::string& dfppaDomain, std::chrono::milliseconds waitLimit)
    : provider_(provider), waitLimit_(detail::checkedWaitLimit(waitLimit)) {
  // Every wrapper reconfigures the same provider, so the most recent configure call decides what
  // later requests use.
  provider_.configure(publicToken, dfppaDomain);
}

asio::awaitable<std::string> DFPProviderImpl::getTelemetryId() {
  // The native request runs on the main dispatcher; the header states that the caller then resumes
  // on its own executor.
  std::string id = co_await platform::async::withDispatcher(platform::dispatch::mainDispatcher(),
                                                            telemetryIdFrom(provider_, waitLimit_));
  co_return id;
}

}  // namespace vornik::sdk::dfp
