// The sandbox started by hand, without --dir: a stop signal ends it cleanly and leaves none of its
// files (CA, server key, settings) behind.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "vornik/testing/ChildProcess.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::testing {
namespace {

class SandboxStopTest : public ::testing::TestWithParam<int> {};

TEST_P(SandboxStopTest, RemovesItsOwnFolder) {
  const TemporaryFolder tmp;
  ChildProcess sandbox(VORNIK_SANDBOX_PATH, {}, {"TMPDIR=" + tmp.path().string()});
  const std::string line = sandbox.readOutputLine();
  ASSERT_NE(line.find("listening on https://127.0.0.1:"), std::string::npos) << line;

  // Its one folder, private, holds the settings it announced.
  std::vector<std::filesystem::path> folders(std::filesystem::directory_iterator(tmp.path()), {});
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_NE(line.find((folders[0] / "ready").string()), std::string::npos) << line;
  EXPECT_EQ(std::filesystem::status(folders[0]).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  std::ifstream ready(folders[0] / "ready");
  const std::string settings((std::istreambuf_iterator<char>(ready)), {});
  EXPECT_NE(settings.find("VORNIK_SANDBOX_CA='" + folders[0].string()), std::string::npos) << settings;

  sandbox.signal(GetParam());
  const ProcessResult result = sandbox.finish();
  EXPECT_EQ(result.exitCode, 0) << "signal " << result.termSignal << ": " << result.errors;
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

INSTANTIATE_TEST_SUITE_P(Signals, SandboxStopTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& test) { return test.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

TEST(SandboxTest, KeepsAFolderItWasGiven) {
  const TemporaryFolder dir;
  ChildProcess sandbox(VORNIK_SANDBOX_PATH, {"--dir", dir.path().string()});
  ASSERT_NE(sandbox.readOutputLine().find("listening"), std::string::npos);
  sandbox.signal(SIGTERM);
  const ProcessResult result = sandbox.finish();
  EXPECT_EQ(result.exitCode, 0) << "signal " << result.termSignal << ": " << result.errors;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "ready"));
}

}  // namespace
}  // namespace vornik::testing
