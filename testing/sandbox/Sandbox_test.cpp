// The sandbox started by hand: its help and argument errors; without --dir a stop signal ends it
// cleanly and leaves none of its files (CA, server key, settings) behind; its ready file is safe
// to source whatever the folder's name, and goes when it stops; a second sandbox leaves a live
// one's folder alone.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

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

TEST(SandboxTest, HelpGoesToStandardOutput) {
  const ProcessResult result = runProcess(VORNIK_SANDBOX_PATH, {"--port", "x", "--help"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output.rfind("usage: vornik-sandbox [--dir FOLDER] [--port PORT]\n", 0), 0u) << result.output;
  for (const char* part : {"--dir FOLDER", "--port PORT", "VORNIK_SANDBOX_TELEMETRY_URL", "Exit status"}) {
    EXPECT_NE(result.output.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(result.errors, "");
}

struct BadArguments {
  const char* name;
  std::vector<std::string> arguments;
  std::string why;
};

void PrintTo(const BadArguments& bad, std::ostream* out) { *out << bad.name; }

class SandboxArgumentsTest : public ::testing::TestWithParam<BadArguments> {};

TEST_P(SandboxArgumentsTest, AreNamedWithTheReason) {
  const ProcessResult result = runProcess(VORNIK_SANDBOX_PATH, GetParam().arguments);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.errors, "vornik-sandbox: " + GetParam().why +
                               "\nusage: vornik-sandbox [--dir FOLDER] [--port PORT]\n"
                               "Run 'vornik-sandbox --help' for more.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SandboxArgumentsTest,
    ::testing::Values(BadArguments{"PortNotANumber", {"--port", "abc"}, "--port 'abc' is not a number from 0 to 65535"},
                      BadArguments{"PortTooLarge", {"--port", "65536"}, "--port '65536' is not a number from 0 to 65535"},
                      BadArguments{"PortSigned", {"--port", "+1"}, "--port '+1' is not a number from 0 to 65535"},
                      BadArguments{"NoPortValue", {"--port"}, "--port needs a value"},
                      BadArguments{"Unknown", {"--bogus"}, "unknown argument '--bogus'"}),
    [](const auto& test) { return test.param.name; });

// A folder name that holds quotes and a command substitution reads back as itself, and runs nothing.
TEST(SandboxTest, ReadyFileIsQuotedForTheShell) {
  const TemporaryFolder tmp;
  const std::filesystem::path dir = tmp.path() / "it's \"$(touch ran)\" `touch ran`";
  ChildProcess sandbox(VORNIK_SANDBOX_PATH, {"--dir", dir.string()});
  ASSERT_NE(sandbox.readOutputLine().find("listening"), std::string::npos);
  const ProcessResult shell =
      runProcess("/bin/sh", {"-c", "cd \"$1\" && . \"$2/ready\" && printf '%s' \"$VORNIK_SANDBOX_CA\"", "sh",
                             tmp.path().string(), dir.string()});
  EXPECT_EQ(shell.exitCode, 0) << shell.errors;
  EXPECT_EQ(std::filesystem::path(shell.output).parent_path(), dir);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "ran"));
  sandbox.signal(SIGTERM);
  EXPECT_EQ(sandbox.finish().exitCode, 0);
}

// The folder and its CA stay; the ready file goes, so that a wait for it on a reused folder does
// not pass on stale settings.
TEST(SandboxTest, KeepsAFolderItWasGivenButNotItsReadyFile) {
  const TemporaryFolder dir;
  ChildProcess sandbox(VORNIK_SANDBOX_PATH, {"--dir", dir.path().string()});
  ASSERT_NE(sandbox.readOutputLine().find("listening"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "ready"));
  sandbox.signal(SIGTERM);
  const ProcessResult result = sandbox.finish();
  EXPECT_EQ(result.exitCode, 0) << "signal " << result.termSignal << ": " << result.errors;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "ca.pem"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ready"));
}

std::string contentOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The port that a started sandbox says it listens on; empty (with a failure) when it says otherwise.
std::string listeningPort(ChildProcess& sandbox) {
  const std::string line = sandbox.readOutputLine();
  const std::string prefix = "listening on https://127.0.0.1:";
  const auto at = line.find(prefix);
  if (at == std::string::npos) {
    ADD_FAILURE() << line;
    return {};
  }
  return line.substr(at + prefix.size(), line.find('/', at + prefix.size()) - at - prefix.size());
}

struct SecondSandbox {
  const char* name;
  bool samePort;
};

void PrintTo(const SecondSandbox& second, std::ostream* out) { *out << second.name; }

class SecondSandboxTest : public ::testing::TestWithParam<SecondSandbox> {};

// A second sandbox given a live sandbox's folder is refused before it writes a file there: the
// running one keeps the key that its ready file's CA vouches for.
TEST_P(SecondSandboxTest, LeavesTheFilesOfALiveSandboxUnchanged) {
  const TemporaryFolder dir;
  ChildProcess first(VORNIK_SANDBOX_PATH, {"--dir", dir.path().string()});
  const std::string port = listeningPort(first);
  ASSERT_FALSE(port.empty());
  const std::vector<std::string> files = {"ca.pem", "server.pem", "server-key.pem", "ready"};
  std::vector<std::string> before;
  for (const auto& file : files) before.push_back(contentOf(dir.path() / file));

  std::vector<std::string> arguments = {"--dir", dir.path().string()};
  if (GetParam().samePort) arguments.insert(arguments.end(), {"--port", port});
  const ProcessResult second = runProcess(VORNIK_SANDBOX_PATH, arguments);
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(second.output, "");
  EXPECT_EQ(second.errors, "vornik-sandbox: " + (GetParam().samePort
                                                     ? "cannot listen on 127.0.0.1:" + port +
                                                           ": the port is in use or not allowed"
                                                     : dir.path().string() + " is in use by another sandbox (it holds " +
                                                           (dir.path() / "lock").string() + ")") +
                               "\n");
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(contentOf(dir.path() / files[i]), before[i]) << files[i];
  }
  first.signal(SIGTERM);
  EXPECT_EQ(first.finish().exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondSandboxTest,
                         ::testing::Values(SecondSandbox{"SameFolderAnotherPort", false},
                                           SecondSandbox{"SameFolderSamePort", true}),
                         [](const auto& test) { return test.param.name; });

// A second sandbox on the first one's port is refused, rather than sharing its connections.
TEST(SandboxTest, PortInUseIsRefused) {
  const TemporaryFolder dir;
  ChildProcess first(VORNIK_SANDBOX_PATH, {"--dir", dir.path().string()});
  const std::string port = listeningPort(first);
  ASSERT_FALSE(port.empty());

  const TemporaryFolder otherDir;
  const ProcessResult second = runProcess(VORNIK_SANDBOX_PATH, {"--dir", otherDir.path().string(), "--port", port});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(second.output, "");
  EXPECT_EQ(second.errors,
            "vornik-sandbox: cannot listen on 127.0.0.1:" + port + ": the port is in use or not allowed\n");
  first.signal(SIGTERM);
  EXPECT_EQ(first.finish().exitCode, 0);
}

}  // namespace
}  // namespace vornik::testing
