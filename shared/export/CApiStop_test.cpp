// A C host program (testing/CApiExitChild.c) that stops the libraries while one of its calls waits
// for another process's file lock, and releases its handles once the completion came: the
// completion must come after the call's work ended, so that nothing uses the released handles.
#include <gtest/gtest.h>

#include "vornik/testing/ChildProcess.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::capi {
namespace {

TEST(CApiStopTest, AnswersACallOnlyAfterItsWorkEnded) {
  const testing::TemporaryFolder data;
  const auto result = testing::runProcess(VORNIK_CAPI_EXIT_CHILD, {data.path().string()});
  ASSERT_EQ(result.termSignal, 0) << result.errors;
  ASSERT_EQ(result.exitCode, 0) << result.errors;
}

}  // namespace
}  // namespace vornik::sdk::capi
