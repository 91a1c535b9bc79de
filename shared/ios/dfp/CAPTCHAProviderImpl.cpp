/*
 * Adapts the callback-based native CAPTCHA provider to coroutines. Each method packs its native
 * call into a send function and hands it to detail::awaitAnswer, which resumes with the callback's
 * answer, or with nothing once the wait limit has passed. The limit is checked once in the
 * constructor, so a non-positive value never reaches awaitAnswer.
 */
#include "vornik/shared/ios/dfp/CAPTCHAProviderImpl.h"

#include <functional>
#include <optional>
#include <utility>

#include "vornik/native-utils/VornikCAPTCHAProvider.h"
#include "vornik/shared/ios/dfp/ProviderWait.h"

namespace vornik::sdk::dfp {

CAPTCHAProviderImpl::CAPTCHAProviderImpl(std::chrono::milliseconds waitLimit)
    : CAPTCHAProviderImpl(native::VornikCAPTCHAProvider::shared(), waitLimit) {}

CAPTCHAProviderImpl::CAPTCHAProviderImpl(native::VornikCAPTCHAProvider& provider, std::chrono::milliseconds waitLimit)
    : provider_(provider), waitLimit_(detail::checkedWaitLimit(waitLimit)) {}

bool CAPTCHAProviderImpl::isConfigured() const { return provider_.isConfigured(); }

asio::awaitable<std::string> CAPTCHAProviderImpl::getCAPTCHAToken() {
  // Binding a local reference lets the lambda capture the provider itself instead of this.
  native::VornikCAPTCHAProvider& provider = provider_;
  std::function<void(detail::AnswerSink)> send = [&provider](detail::AnswerSink sink) {
    provider.executeRecaptchaWithCompletionHandler([sink](std::string token) { sink(std::move(token)); });
  };
  const std::optional<std::string> token = co_await detail::awaitAnswer(std::move(send), waitLimit_);
  // A missing answer becomes kNoCaptchaReturned, while a token the provider did send, even "",
  // passes through unchanged.
  co_return token.value_or(kNoCaptchaReturned);
}

asio::awaitable<void> CAPTCHAProviderImpl::initialize(std::string siteKey) {
  native::VornikCAPTCHAProvider& provider = provider_;
  // siteKey is captured by reference into the coroutine frame, which stays alive while awaitAnswer
  // runs send and waits.
  std::function<void(detail::AnswerSink)> send = [&provider, &siteKey](detail::AnswerSink sink) {
    // The completion carries no value, so the sink gets nullopt. The result of the wait is
    // discarded, so a report back and a timeout both simply complete initialize.
    provider.setCaptchaClientWithSiteKey(siteKey, [sink] { sink(std::nullopt); });
  };
  co_await detail::awaitAnswer(std::move(send), waitLimit_);
}

}  // namespace vornik::sdk::dfp
