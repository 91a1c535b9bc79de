// A host program (testing/ProcessExitChild.cpp) that ends while the web engine's thread runs long
// work, the process's first use of OpenSSL, and the dispatchers work too.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "vornik/testing/ChildProcess.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::platform::dispatch {
namespace {

constexpr int kWebEngineUnavailable = 77;

TEST(ProcessExitWebEngineTest, EndsCleanlyWhileTheWebEngineIsBusy) {
  for (int run = 0; run < 6; ++run) {
    const testing::TemporaryFolder container;
    const auto result =
        testing::runProcess(VORNIK_EXIT_CHILD, {"web-engine", container.path().string(), std::to_string(run)});
    if (result.exitCode == kWebEngineUnavailable) GTEST_SKIP() << "no web engine (no display, or built without it)";
    ASSERT_EQ(result.termSignal, 0) << "run " << run << ": " << result.errors;
    ASSERT_EQ(result.exitCode, 0) << "run " << run << ": " << result.errors;
  }
}

// The web engine and an I/O thread both run work longer than the stop: the stop gives up on both
// within its one bound of 2 s (the child prints how long shutdown() took), not one bound each.
TEST(ProcessExitWebEngineTest, StopKeepsItsBoundWithTheWebEngineBusy) {
  constexpr std::chrono::milliseconds kBoundWithMargin{3500};
  for (int run = 0; run < 2; ++run) {
    const testing::TemporaryFolder container;
    const auto result =
        testing::runProcess(VORNIK_EXIT_CHILD, {"stop-bound", container.path().string(), std::to_string(run)});
    if (result.exitCode == kWebEngineUnavailable) GTEST_SKIP() << "no web engine (no display, or built without it)";
    ASSERT_EQ(result.termSignal, 0) << result.errors;
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_LT(std::stol(result.output), kBoundWithMargin.count()) << "shutdown() took " << result.output << " ms";
  }
}

}  // namespace
}  // namespace vornik::platform::dispatch
