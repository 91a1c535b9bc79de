#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "vornik/native-utils/VornikCAPTCHAProvider.h"
#include "vornik/testing/SimulatedRecaptchaService.h"

namespace vornik::native {
namespace {

// Fetches and executions overlap on the I/O dispatcher's threads while the client is replaced.
TEST(VornikCAPTCHAProviderConcurrencyTest, OverlappingCallsEachComplete) {
  auto service = std::make_shared<vornik::testing::SimulatedRecaptchaService>();
  vornik::testing::ScopedRecaptchaBackend backend(service);
  VornikCAPTCHAProvider provider;
  constexpr int kCalls = 32;
  std::atomic<int> remaining{2 * kCalls};
  std::promise<void> allDone;
  std::atomic<int> tokens{0};
  auto finishOne = [&] {
    if (--remaining == 0) allDone.set_value();
  };
  for (int i = 0; i < kCalls; ++i) {
    provider.setCaptchaClientWithSiteKey("site-" + std::to_string(i), finishOne);
    provider.executeRecaptchaWithCompletionHandler([&](std::string token) {
      // Before the first client arrives the answer is "", afterwards a token.
      if (!token.empty()) ++tokens;
      finishOne();
    });
    (void)provider.isConfigured();
  }
  ASSERT_EQ(allDone.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(provider.isConfigured());
  EXPECT_EQ(static_cast<std::size_t>(tokens.load()), service->executions().size());
}

}  // namespace
}  // namespace vornik::native
