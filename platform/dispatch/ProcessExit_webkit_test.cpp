// A host program (testing/ProcessExitChild.cpp) that ends while the web engine's thread runs long
// work, the process's first use of OpenSSL, and the dispatchers work too.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vornik::platform::dispatch
