/*
 * Tests the DFP wrapper against ScriptedDfpProvider, a native provider that records each configure
 * call. It answers getTelemetryId from its latest token, from a set answer, or, while holding, not
 * until release. Providers come from lastingScriptedDfpProvider and are never freed, because a
 * released answer may arrive after a test has ended. The tests cover which configuration wins,
 * answers passed on unchanged, the wait limit and constructor checks.
 */
#include "vornik/shared/ios/dfp/DFPProviderImpl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vornik/native-utils/VornikDFPProvider.h"
#include "vornik/platform/async/CancellableWait.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"

namespace vornik::sdk::dfp {
namespace {

using platform::async::CancellableWait;
using platform::async::runBlocking;
using platform::dispatch::ioDispatcher;
using namespace std::chrono_literals;

// A native provider that answers "id-for-<token>", a set answer, or nothing until released.
class ScriptedDfpProvider final : public native::VornikDFPProvider {
 public:
  // Records "token@domain", with "-" for a missing domain, and keeps the token for default
  // answers.
  void configure(const std::string& publicToken, const std::optional<std::string>& domain) override {
    const std::lock_guard lock(mutex_);
    configured_.push_back(publicToken + "@" + domain.value_or("-"));
    token_ = publicToken;
  }
  asio::awaitable<std::string> getTelemetryId() override {
    {
      const std::lock_guard lock(mutex_);
      // When not holding, answers at once: the set answer if there is one, otherwise "id-for-"
      // plus the latest token.
      if (!hold_) co_return answer_ ? *answer_ : "id-for-" + token_;
    }
    // When holding, parks the completion; the coroutine stays suspended until release resumes it.
    auto start = [this](CancellableWait<std::string>::Completion completion) {
      const std::lock_guard lock(mutex_);
      held_.push_back(std::move(completion));
    };
    std::string late = co_await CancellableWait<std::string>::wait(start);
    co_return late;
  }

  void setAnswer(std::optional<std::string> answer) {
    const std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  void setHold(bool hold) {
    const std::lock_guard lock(mutex_);
    hold_ = hold;
  }
  // Answers the held requests; how many there were.
  std::size_t release(const std::string& answer) {
    // Swaps the held list out under the lock and resumes each completion after the lock is
    // dropped, so resumed waits run without mutex_ held.
    std::vector<CancellableWait<std::string>::Completion> held;
    {
      const std::lock_guard lock(mutex_);
      held.swap(held_);
    }
    for (const auto& completion : held) completion.resume(answer);
    // Counts every held request, whether or not anyone still waits for it.
    return held.size();
  }
  std::vector<std::string> configured() const {
    const std::lock_guard lock(mutex_);
    return configured_;
  }

 private:
  mutable std::mutex mutex_;
  std::string token_;
  std::optional<std::string> answer_;
  bool hold_ = false;
  std::vector<CancellableWait<std::string>::Completion> held_;
  std::vector<std::string> configured_;
};

// Lives until the process ends: a released answer may reach it after the test.
ScriptedDfpProvider& lastingScriptedDfpProvider() {
  static std::mutex mutex;
  // Never deleted, so providers outlive static destruction.
  static auto* providers = new std::vector<std::unique_ptr<ScriptedDfpProvider>>();
  const std::lock_guard lock(mutex);
  return *providers->emplace_back(std::make_unique<ScriptedDfpProvider>());
}

std::string telemetryIdOf(DFPProviderImpl& wrapper) {
  return runBlocking(ioDispatcher(), wrapper.getTelemetryId(), std::chrono::milliseconds(30000));
}

TEST(DFPProviderImplTest, LatestWrapperConfiguresTheProviderForEveryWrapper) {
  ScriptedDfpProvider& native = lastingScriptedDfpProvider();
  DFPProviderImpl first(native, "token-1", "t1.example", kDefaultProviderWaitLimit);
  DFPProviderImpl second(native, "token-2", "t2.example", kDefaultProviderWaitLimit);
  EXPECT_EQ(native.configured(), (std::vector<std::string>{"token-1@t1.example", "token-2@t2.example"}));
  // Both wrappers get token-2, because second's constructor reconfigured the shared native
  // provider after first's.
  EXPECT_EQ(telemetryIdOf(first), "id-for-token-2");
  EXPECT_EQ(telemetryIdOf(second), "id-for-token-2");
}

TEST(DFPProviderImplTest, AnswerIsHandedOnUnchangedEvenWhenEmpty) {
  ScriptedDfpProvider& native = lastingScriptedDfpProvider();
  DFPProviderImpl wrapper(native, "token", "t.example", kDefaultProviderWaitLimit);
  // An empty string and an error-like text both pass through; the wrapper does not filter answers.
  for (const std::string answer : {"", "Error: the device key is unusable!!!"}) {
    native.setAnswer(answer);
    EXPECT_EQ(telemetryIdOf(wrapper), answer);
  }
}

TEST(DFPProviderImplTest, ProviderThatNeverAnswersEndsTheWaitAtTheLimit) {
  ScriptedDfpProvider& native = lastingScriptedDfpProvider();
  DFPProviderImpl wrapper(native, "token", "t.example", 20ms);
  native.setHold(true);
  // While the request is held, the 20 ms limit expires and the wrapper falls back to
  // kMissingTelemetryId.
  EXPECT_EQ(telemetryIdOf(wrapper), kMissingTelemetryId);
  // The fallback has a telemetry id's length of 36 characters.
  EXPECT_EQ(std::string(kMissingTelemetryId).size(), 36u);
  EXPECT_EQ(native.release("too late"), 1u);  // reaches no one
}

TEST(DFPProviderImplSettingTest, WaitLimitIsThirtySecondsByDefaultAndMustBePositive) {
  ScriptedDfpProvider& native = lastingScriptedDfpProvider();
  // This is the two-argument constructor, so it configures the process's shared native provider.
  EXPECT_EQ(DFPProviderImpl("token", "t.example").waitLimit(), 30s);
  // A zero limit is rejected at construction.
  EXPECT_THROW(DFPProviderImpl(native, "token", "t.example", 0ms), platform::InvalidArgumentException);
}

}  // namespace
}  // namespace vornik::sdk::dfp
