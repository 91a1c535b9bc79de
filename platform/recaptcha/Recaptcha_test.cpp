/*
 * Checks that the default backend fails a fetch with the library's Unavailable error, off the
 * calling thread, and that the login action is named "login".
 */
#include "vornik/platform/recaptcha/Recaptcha.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace vornik::platform::recaptcha {
namespace {

TEST(RecaptchaTest, DefaultBackendFailsEveryFetchWithTheLibraryError) {
  std::promise<std::pair<std::exception_ptr, std::shared_ptr<RecaptchaClient>>> answer;
  const auto caller = std::this_thread::get_id();
  std::thread::id answeredOn;
  fetchClient("site-key", [&](std::exception_ptr error, std::shared_ptr<RecaptchaClient> client) {
    answeredOn = std::this_thread::get_id();
    answer.set_value({std::move(error), std::move(client)});
  });
  auto future = answer.get_future();
  // A 30-second bound turns a completion that never comes into a test failure instead of a hang.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto [error, client] = future.get();
  EXPECT_EQ(client, nullptr);
  // The completion must not run inside the fetchClient call, so its thread must differ from the
  // caller's.
  EXPECT_NE(answeredOn, caller);
  try {
    std::rethrow_exception(error);
  } catch (const RecaptchaError& e) {
    EXPECT_EQ(e.code(), RecaptchaErrorCode::Unavailable);
    EXPECT_EQ(e.errorMessage(), "The reCAPTCHA Enterprise service is not available on this platform");
    // The Throwable message and the library's message text must match.
    EXPECT_EQ(e.message(), e.errorMessage());
  } catch (...) {
    ADD_FAILURE() << "not the library's error: " << describeException(std::current_exception());
  }
}

TEST(RecaptchaTest, LoginActionIsNamedLogin) { EXPECT_EQ(RecaptchaAction::login().action, "login"); }

}  // namespace
}  // namespace vornik::platform::recaptcha
