/*
 * Tests the C export of the recaptcha client and CAPTCHA provider against a simulated service that
 * is installed for each test's scope. Each C call goes through a helper that passes a std::promise
 * as the context pointer. The C completion copies the client, token and error fields into a
 * NativeCOutcome and fulfils that promise, and the test thread then waits up to kNativeCTestWait
 * for it. The tests check token delivery, the shared provider's hold on a client, how service
 * failures surface as domain, code and description, and that calls refused before starting still
 * answer their completion once.
 */
#include "vornik/native-utils/export/VornikNativeUtilsC.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "vornik/testing/SimulatedRecaptchaService.h"

namespace {

namespace recaptcha = vornik::platform::recaptcha;
using vornik::testing::SimulatedRecaptchaService;

// Limit on how long awaitOutcome waits before it reports a missing completion as a test failure.
constexpr auto kNativeCTestWait = std::chrono::seconds(30);

// What a fetch or an execution handed to its C completion, copied out of the call.
struct NativeCOutcome {
  // Retained inside the completion, so the test must VornikRelease it; the tests expect it to stay
  // null when the fetch failed.
  VornikRecaptchaClient* client = nullptr;  // owned copy
  std::string token;
  // Tells a null token apart from an empty one, which the token string alone cannot do.
  bool hasToken = false;
  std::string domain;
  // -1 marks that no error was recorded, because recordNativeError leaves the defaults when the
  // error is null.
  std::int64_t code = -1;
  std::string description;
};

// Copies the domain, code and description out of a C error. The description comes back as an
// allocated string, so it is copied first and then handed to VornikFree.
void recordNativeError(NativeCOutcome& outcome, VornikError* error) {
  if (error == nullptr) return;
  outcome.domain = VornikError_domain(error);
  outcome.code = VornikError_code(error);
  char* text = VornikError_localizedDescription(error);
  outcome.description = text;
  VornikFree(text);
}

// The outcome that a completion handed to `done`.
NativeCOutcome awaitOutcome(std::promise<NativeCOutcome>& done) {
  auto future = done.get_future();
  // A completion that has not arrived within kNativeCTestWait is reported as a failure here.
  EXPECT_EQ(future.wait_for(kNativeCTestWait), std::future_status::ready);
  return future.get();
}

NativeCOutcome fetchThroughC(const char* siteKey) {
  std::promise<NativeCOutcome> done;
  VornikRecaptchaClient_fetchClientWithSiteKey_completionHandler(
      siteKey,
      [](void* context, VornikRecaptchaClient* client, VornikError* error) {
        NativeCOutcome outcome;
        // Retained so the client outlives the callback; the resulting reference belongs to whoever
        // receives the outcome.
        outcome.client = static_cast<VornikRecaptchaClient*>(VornikRetain(client));
        recordNativeError(outcome, error);
        // The context is the promise on fetchThroughC's stack, and it stays alive because
        // awaitOutcome blocks until this value is set.
        static_cast<std::promise<NativeCOutcome>*>(context)->set_value(outcome);
      },
      &done);
  return awaitOutcome(done);
}

// A timeoutMillis of 0 is passed straight to the C call, and the service then records
// kDefaultExecuteTimeout, as the first test checks.
NativeCOutcome executeThroughC(VornikRecaptchaClient* client, const char* action, std::int64_t timeoutMillis = 0) {
  std::promise<NativeCOutcome> done;
  VornikRecaptchaClient_executeAction_timeout_completionHandler(
      client, action, timeoutMillis,
      [](void* context, const char* token, VornikError* error) {
        NativeCOutcome outcome;
        outcome.hasToken = token != nullptr;
        if (token != nullptr) outcome.token = token;
        recordNativeError(outcome, error);
        static_cast<std::promise<NativeCOutcome>*>(context)->set_value(outcome);
      },
      &done);
  return awaitOutcome(done);
}

TEST(VornikNativeUtilsCTest, AClientFetchedThroughCServesTheSharedProviderUntilCleared) {
  auto service = std::make_shared<SimulatedRecaptchaService>();
  vornik::testing::ScopedRecaptchaBackend backend(service);
  VornikCAPTCHAProvider* provider = VornikCAPTCHAProvider_shared();

  NativeCOutcome fetched = fetchThroughC("site");
  ASSERT_NE(fetched.client, nullptr);
  // A null action reaches the service as "login", as the checks below show.
  NativeCOutcome direct = executeThroughC(fetched.client, nullptr);
  EXPECT_TRUE(direct.hasToken);
  EXPECT_EQ(direct.token, "rc-token-site-1");
  EXPECT_EQ(service->executions().at(0).action, "login");
  EXPECT_EQ(service->executions().at(0).timeout, recaptcha::kDefaultExecuteTimeout);

  VornikCAPTCHAProvider_setCaptchaClient(provider, fetched.client);
  VornikRecaptchaClient* held = VornikCAPTCHAProvider_captchaClient(provider);
  EXPECT_TRUE(VornikRecaptchaClient_isEqual(held, fetched.client));
  EXPECT_TRUE(VornikCAPTCHAProvider_isConfigured(provider));
  // Both the getter's reference and the fetch's reference are released; the provider still yields
  // a token afterwards, which shows it holds its own.
  VornikRelease(held);
  VornikRelease(fetched.client);  // the provider keeps the client

  std::promise<std::string> token;
  VornikCAPTCHAProvider_executeRecaptchaWithCompletionHandler(
      provider, [](void* context, const char* text) { static_cast<std::promise<std::string>*>(context)->set_value(text); },
      &token);
  // The provider's execution is the second one on this client, so its token ends in -2.
  EXPECT_EQ(token.get_future().get(), "rc-token-site-2");

  // Passing null clears the client, after which the provider reports itself unconfigured and the
  // getter answers null.
  VornikCAPTCHAProvider_setCaptchaClient(provider, nullptr);
  EXPECT_FALSE(VornikCAPTCHAProvider_isConfigured(provider));
  EXPECT_EQ(VornikCAPTCHAProvider_captchaClient(provider), nullptr);
}

TEST(VornikNativeUtilsCTest, FailuresOfTheServiceCarryTheLibrarysCodeAndMessage) {
  auto service = std::make_shared<SimulatedRecaptchaService>();
  vornik::testing::ScopedRecaptchaBackend backend(service);
  NativeCOutcome fetched = fetchThroughC("site");
  ASSERT_NE(fetched.client, nullptr);

  struct Case {
    std::exception_ptr failure;
    std::int64_t code;
    std::string description;
  } cases[] = {
      {std::make_exception_ptr(recaptcha::RecaptchaError(recaptcha::RecaptchaErrorCode::Timeout, "Too slow")), 4,
       "Too slow"},
      {std::make_exception_ptr(std::runtime_error("broken pipe")), 0, "broken pipe"},
  };
  // Each failure is installed before its execution. A RecaptchaError keeps its library code, while
  // a plain runtime_error arrives with code 0 and its message in the description.
  for (const Case& c : cases) {
    service->failExecutions(c.failure);
    NativeCOutcome executed = executeThroughC(fetched.client, "signup");
    EXPECT_FALSE(executed.hasToken);
    EXPECT_EQ(executed.domain, "com.vornik.native.recaptcha");
    EXPECT_EQ(executed.code, c.code);
    // Only a substring match is required of the description.
    EXPECT_NE(executed.description.find(c.description), std::string::npos) << executed.description;
  }
  VornikRelease(fetched.client);

  // Fetch failures take the same path: no client, the error's code, and its message unchanged.
  service->failFetches(
      std::make_exception_ptr(recaptcha::RecaptchaError(recaptcha::RecaptchaErrorCode::InvalidSiteKey, "Unknown key")));
  NativeCOutcome refused = fetchThroughC("other");
  EXPECT_EQ(refused.client, nullptr);
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.description, "Unknown key");
}

TEST(VornikNativeUtilsCTest, CallsThatCannotStartAnswerTheirCompletionOnceWithAnError) {
  auto service = std::make_shared<SimulatedRecaptchaService>();
  vornik::testing::ScopedRecaptchaBackend backend(service);
  NativeCOutcome fetched = fetchThroughC("site");
  ASSERT_NE(fetched.client, nullptr);

  // Every case is refused before the service is reached: a null client, a timeout one past the
  // maximum, and the far end of the int64 range.
  struct Case {
    const char* name;
    VornikRecaptchaClient* client;
    std::int64_t timeoutMillis;
    const char* description;
  } cases[] = {
      {"no client", nullptr, 0, "Argument client must not be NULL"},
      {"timeout above the longest", fetched.client, VORNIK_RECAPTCHA_MAX_TIMEOUT_MILLIS + 1, "above the longest timeout"},
      {"largest timeout", fetched.client, INT64_MAX, "above the longest timeout"},
  };
  for (const Case& c : cases) {
    NativeCOutcome refused = executeThroughC(c.client, nullptr, c.timeoutMillis);
    EXPECT_FALSE(refused.hasToken) << c.name;
    EXPECT_EQ(refused.domain, "com.vornik.native.recaptcha") << c.name;
    EXPECT_EQ(refused.code, 0) << c.name;
    EXPECT_NE(refused.description.find(c.description), std::string::npos) << c.name << ": " << refused.description;
  }
  // None of the refused calls reached the service.
  EXPECT_TRUE(service->executions().empty());
  NativeCOutcome noSiteKey = fetchThroughC(nullptr);
  EXPECT_EQ(noSiteKey.client, nullptr);
  EXPECT_NE(noSiteKey.description.find("Argument siteKey must not be NULL"), std::string::npos);
  VornikRelease(fetched.client);

  // Even a null provider calls its completion once, with an empty string as the text.
  std::promise<std::string> token;
  VornikCAPTCHAProvider_executeRecaptchaWithCompletionHandler(
      nullptr, [](void* context, const char* text) { static_cast<std::promise<std::string>*>(context)->set_value(text); },
      &token);
  EXPECT_EQ(token.get_future().get(), "");
}

}  // namespace
