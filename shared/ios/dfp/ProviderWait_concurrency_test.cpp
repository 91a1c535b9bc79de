#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/shared/ios/dfp/ProviderWait.h"

namespace vornik::sdk::dfp::detail {
namespace {

using platform::dispatch::ioDispatcher;

// Answers from other threads race the time limit: each wait ends once, with the answer or with
// nothing, and late answers touch nothing.
TEST(ProviderWaitConcurrencyTest, AnswersRacingTheLimitEndEachWaitOnce) {
  constexpr int kWaits = 200;
  std::vector<platform::async::Job> jobs;
  std::atomic<int> answered{0};
  std::atomic<int> limited{0};
  for (int i = 0; i < kWaits; ++i) {
    std::function<void(AnswerSink)> send = [i](AnswerSink sink) {
      ioDispatcher().post([sink, i] {
        sink("answer-" + std::to_string(i));
        sink("second answer");  // only the first call counts
      });
    };
    jobs.push_back(platform::async::runWithCompletion<std::optional<std::string>>(
        ioDispatcher(), awaitAnswer(std::move(send), std::chrono::milliseconds(1)),
        [&, i](std::optional<std::optional<std::string>> value, std::exception_ptr error) {
          ASSERT_FALSE(error);
          if (value->has_value()) {
            EXPECT_EQ(**value, "answer-" + std::to_string(i));
            ++answered;
          } else {
            ++limited;
          }
        }));
  }
  for (const auto& job : jobs) ASSERT_TRUE(job.waitForCompletion(std::chrono::seconds(60)));
  EXPECT_EQ(answered + limited, kWaits);
}

}  // namespace
}  // namespace vornik::sdk::dfp::detail
