// The built example host as a user runs it: its help, its argument errors, a whole run against the
// built sandbox, and failures of each step against a scripted API.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "examples/HostOptions.h"
#include "vornik/testing/ChildProcess.h"
#include "vornik/testing/FakeAuthApi.h"
#include "vornik/testing/TestCertificateAuthority.h"
#include "vornik/testing/TestSupport.h"
#include "vornik/DeploymentSettings.h"

namespace vornik::example {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vornik::testing::ProcessResult;
using vornik::testing::runProcess;

const std::string kHostToken = std::string(deployment::kPublicTokenPrefix) + "test-0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";

// Runs the host with its application folder under `dataHome` (a fresh one when not given), so
// that no run leaves records or keys in the user's own folder.
ProcessResult runHost(const std::vector<std::string>& arguments, const std::filesystem::path& dataHome = {}) {
  const vornik::testing::TemporaryFolder fresh;
  return runProcess(VORNIK_EXAMPLE_HOST_PATH, arguments,
                    {"XDG_DATA_HOME=" + (dataHome.empty() ? fresh.path() : dataHome).string()});
}

TEST(ExampleHostTest, HelpGoesToStandardOutput) {
  const ProcessResult result = runHost({"--help"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, hostHelpText());
  EXPECT_EQ(result.errors, "");
}

TEST(ExampleHostTest, BadArgumentsAreNamedOnStandardError) {
  const ProcessResult result = runHost({"--api-host", "https://127.0.0.1:8443/", "--tokn", kHostToken});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "vornik-example-host: unknown option '--tokn'\n" + hostUsageLine() +
                               "\nRun 'vornik-example-host --help' for more.\n");
}

TEST(ExampleHostTest, ACaFileWithoutACertificateIsABadArgument) {
  const vornik::testing::TemporaryFolder folder;
  const auto file = folder.path() / "ca.pem";
  std::ofstream(file) << "not a certificate\n";
  const ProcessResult result = runHost({"--api-host", "127.0.0.1:8443", "--token", kHostToken, "--ca-file", file.string()});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.output, "");
  EXPECT_THAT(result.errors, HasSubstr("vornik-example-host: --ca-file '" + file.string() + "': "));
  EXPECT_THAT(result.errors, HasSubstr(hostUsageLine()));
}

// The sandbox's settings, read by a shell from its ready file as a user's shell reads them.
std::map<std::string, std::string> readSettings(const std::filesystem::path& file) {
  std::map<std::string, std::string> settings;
  const ProcessResult shell = runProcess(
      "/bin/sh", {"-c", ". \"$1\" && printf '%s\\n' \"$VORNIK_SANDBOX_HOST\" \"$VORNIK_SANDBOX_CA\" "
                        "\"$VORNIK_SANDBOX_TOKEN\" \"$VORNIK_SANDBOX_TELEMETRY_URL\"",
                  "sh", file.string()});
  std::istringstream lines(shell.output);
  for (const char* name : {"VORNIK_SANDBOX_HOST", "VORNIK_SANDBOX_CA", "VORNIK_SANDBOX_TOKEN",
                           "VORNIK_SANDBOX_TELEMETRY_URL"}) {
    std::getline(lines, settings[name]);
  }
  return settings;
}

TEST(ExampleHostTest, RunsEveryStepAgainstTheSandboxGivenItsUrl) {
  const vornik::testing::TemporaryFolder folder;
  vornik::testing::ChildProcess sandbox(VORNIK_SANDBOX_PATH, {"--dir", folder.path().string()});
  ASSERT_THAT(sandbox.readOutputLine(), HasSubstr("listening"));
  auto settings = readSettings(folder.path() / "ready");

  // The telemetry library keeps its device key in the host's container: a private one here.
  const ProcessResult result = runProcess(
      VORNIK_EXAMPLE_HOST_PATH,
      {"--api-host", "https://" + settings["VORNIK_SANDBOX_HOST"] + "/", "--token", settings["VORNIK_SANDBOX_TOKEN"],
       "--ca-file", settings["VORNIK_SANDBOX_CA"], "--dfp-submit-url", settings["VORNIK_SANDBOX_TELEMETRY_URL"]},
      {"XDG_DATA_HOME=" + (folder.path() / "data").string()});
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_THAT(result.output, HasSubstr("base URL: https://" + settings["VORNIK_SANDBOX_HOST"] + "/\n"));
  // The bootstrap settings one per line, as the API names them, without the records' identities.
  EXPECT_THAT(result.output, ::testing::ContainsRegex("2. Bootstrap settings\n  request_id: request-id-sandbox-[^\n]*\n"));
  EXPECT_THAT(result.output, HasSubstr("\n  dfp_protected_auth_mode: OBSERVATION\n"));
  EXPECT_THAT(result.output, HasSubstr("\n  vertical: CONSUMER\n"));
  EXPECT_THAT(result.output, Not(HasSubstr("@")));
  // No earlier install: the migration does not apply.
  EXPECT_THAT(result.output, HasSubstr("3. Migrations\n  recorded: migration 1 SKIPPED\n"));
  EXPECT_THAT(result.output, ::testing::ContainsRegex("6. Telemetry id\n  telemetry id: [^\n]{36}\n"));
  // The protected request carried an id from a run against the same service, not an error text.
  EXPECT_THAT(result.output, ::testing::ContainsRegex("accepted with telemetry id [^\n ]{36} "));
  EXPECT_THAT(result.output, Not(HasSubstr("accepted with telemetry id TELEMETRY_ERROR_")));
  EXPECT_THAT(result.output, HasSubstr("All steps succeeded.\n"));
  EXPECT_EQ(result.errors, "");
  sandbox.signal(SIGTERM);
  EXPECT_EQ(sandbox.finish().exitCode, 0);
}

TEST(ExampleHostTest, MigrationCarriesAPlantedLegacySessionOverOnce) {
  const vornik::testing::TemporaryFolder folder;
  const vornik::testing::TemporaryFolder dataHome;
  vornik::testing::ChildProcess sandbox(VORNIK_SANDBOX_PATH, {"--dir", folder.path().string()});
  ASSERT_THAT(sandbox.readOutputLine(), HasSubstr("listening"));
  auto settings = readSettings(folder.path() / "ready");
  const std::vector<std::string> arguments = {
      "--api-host", settings["VORNIK_SANDBOX_HOST"], "--token", settings["VORNIK_SANDBOX_TOKEN"], "--ca-file",
      settings["VORNIK_SANDBOX_CA"], "--dfp-submit-url", settings["VORNIK_SANDBOX_TELEMETRY_URL"],
      "--plant-legacy-session"};

  const ProcessResult first = runHost(arguments, dataHome.path());
  EXPECT_EQ(first.exitCode, 0) << first.errors;
  EXPECT_THAT(first.output, HasSubstr("3. Migrations\n  planted the session of an earlier install\n"
                                      "  carried over the session of an earlier install (without its session object)\n"
                                      "  recorded: migration 1 SUCCESS\n"));
  // The outcome is on record: a second run in the same folder does not run the migration again.
  const ProcessResult second = runHost(arguments, dataHome.path());
  EXPECT_EQ(second.exitCode, 0) << second.errors;
  EXPECT_THAT(second.output, HasSubstr("  nothing to run: the migration is on record from an earlier run\n"
                                       "  recorded: migration 1 SUCCESS\n4. Protected request\n"));
  EXPECT_THAT(second.output, Not(HasSubstr("carried over")));
  sandbox.signal(SIGTERM);
  EXPECT_EQ(sandbox.finish().exitCode, 0);
}

// Without --dfp-submit-url the telemetry ids come from the API host, which runs no telemetry
// service: the request carries the library's error text, which the sandbox refuses.
TEST(ExampleHostTest, AnErrorTextForATelemetryIdFailsTheProtectedRequest) {
  const vornik::testing::TemporaryFolder folder;
  vornik::testing::ChildProcess sandbox(VORNIK_SANDBOX_PATH, {"--dir", folder.path().string()});
  ASSERT_THAT(sandbox.readOutputLine(), HasSubstr("listening"));
  auto settings = readSettings(folder.path() / "ready");
  const ProcessResult result = runHost({"--api-host", settings["VORNIK_SANDBOX_HOST"], "--token",
                                        settings["VORNIK_SANDBOX_TOKEN"], "--ca-file", settings["VORNIK_SANDBOX_CA"]});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.errors, HasSubstr("Protected request failed:\n"));
  EXPECT_THAT(result.errors, HasSubstr("the request carries \"TELEMETRY_ERROR_"));
  EXPECT_THAT(result.errors, HasSubstr("--dfp-submit-url"));
  EXPECT_THAT(result.output, Not(HasSubstr("All steps succeeded")));
  sandbox.signal(SIGTERM);
  EXPECT_EQ(sandbox.finish().exitCode, 0);
}

// A telemetry service that refuses the connection: the API's refusal of the error text comes with
// the telemetry URL that failed and what to check.
TEST(ExampleHostTest, AnUnreachableTelemetryServiceIsNamedWithTheRemedy) {
  const vornik::testing::TemporaryFolder folder;
  vornik::testing::ChildProcess sandbox(VORNIK_SANDBOX_PATH, {"--dir", folder.path().string()});
  ASSERT_THAT(sandbox.readOutputLine(), HasSubstr("listening"));
  auto settings = readSettings(folder.path() / "ready");
  int closedPort = 0;
  {
    const vornik::testing::FakeAuthApi closed;  // its port is free again once it stops
    closedPort = closed.port();
  }
  const std::string telemetryUrl = "https://127.0.0.1:" + std::to_string(closedPort) + "/submit";
  const ProcessResult result =
      runHost({"--api-host", settings["VORNIK_SANDBOX_HOST"], "--token", settings["VORNIK_SANDBOX_TOKEN"], "--ca-file",
               settings["VORNIK_SANDBOX_CA"], "--dfp-submit-url", telemetryUrl});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.errors, HasSubstr("Protected request failed:\n"));
  EXPECT_THAT(result.errors, HasSubstr("The telemetry service at " + telemetryUrl + " (--dfp-submit-url) gave no "
                                       "telemetry id"));
  EXPECT_THAT(result.errors, HasSubstr("check that the service runs there"));
  sandbox.signal(SIGTERM);
  EXPECT_EQ(sandbox.finish().exitCode, 0);
}

// An API that accepts the request and never answers: the host says again and again what it waits
// for and how long it may wait at all.
TEST(ExampleHostTest, ALongWaitIsReportedRepeatedlyWithItsLimit) {
  // Every attempt, retries included, waits: the host cannot end before its second notice.
  vornik::testing::FakeAuthApi api;
  api.respond("GET", "/sdk/v1/projects/bootstrap/" + kHostToken,
              [](const auto&) { return vornik::testing::FakeAnswer(200, "{}").withDelay(std::chrono::hours(1)); });
  const vornik::testing::TemporaryFolder dataHome;
  vornik::testing::ChildProcess host(
      VORNIK_EXAMPLE_HOST_PATH,
      {"--api-host", "127.0.0.1:" + std::to_string(api.port()), "--token", kHostToken, "--ca-file",
       vornik::testing::TestCertificateAuthority::shared().caCertificateFile().string()},
      {"XDG_DATA_HOME=" + dataHome.path().string()});
  const std::string waiting = "  still waiting for the API's answer from https://127.0.0.1:" +
                              std::to_string(api.port()) + "/ (";
  std::vector<std::string> notices;
  while (notices.size() < 2) {
    const std::string line = host.readOutputLine();
    ASSERT_FALSE(line.empty()) << "the host ended before its second notice";
    if (line.starts_with(waiting)) notices.push_back(line);
  }
  EXPECT_EQ(notices[0], waiting + "5 s so far, at most 60 s)");
  EXPECT_EQ(notices[1], waiting + "10 s so far, at most 60 s)");
  host.signal(SIGTERM);
  host.finish();
}

// The recipe of the help text, pasted as one block into a shell in the build folder.
TEST(ExampleHostTest, TheHelpsSandboxRecipeRunsAsOneBlock) {
  const std::string help = hostHelpText();
  const auto start = help.find("  dir=$(mktemp -d)\n");
  const auto end = help.find("\nWithout --dir");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::filesystem::path build = std::filesystem::path(VORNIK_EXAMPLE_HOST_PATH).parent_path().parent_path();
  const vornik::testing::TemporaryFolder dataHome;
  const ProcessResult result =
      runProcess("/bin/bash", {"-c", "cd \"$1\" && eval \"$2\"", "bash", build.string(), help.substr(start, end - start)},
                 {"XDG_DATA_HOME=" + dataHome.path().string()});
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_THAT(result.output, HasSubstr("6. Telemetry id\n"));
  EXPECT_THAT(result.output, HasSubstr("All steps succeeded.\n"));
}

struct HostSetupCase {
  const char* name;
  bool trustsTheTestCa;                // gives the test CA with --ca-file
  std::string dataHome;                // relative to a fresh folder that holds a file "file"
  std::vector<std::string> errors;     // parts of standard error
};

void PrintTo(const HostSetupCase& setup, std::ostream* out) { *out << setup.name; }

class ExampleHostSetupTest : public ::testing::TestWithParam<HostSetupCase> {};

// Mistakes in the host's surroundings are named with what to do about them.
TEST_P(ExampleHostSetupTest, NamesTheCauseAndTheRemedy) {
  const HostSetupCase& c = GetParam();
  vornik::testing::FakeAuthApi api;
  const vornik::testing::TemporaryFolder folder;
  std::ofstream(folder.path() / "file") << "x";
  std::vector<std::string> arguments = {"--api-host", "127.0.0.1:" + std::to_string(api.port()), "--token", kHostToken};
  if (c.trustsTheTestCa) {
    arguments.insert(arguments.end(),
                     {"--ca-file", vornik::testing::TestCertificateAuthority::shared().caCertificateFile().string()});
  }
  const ProcessResult result = runHost(arguments, folder.path() / c.dataHome);
  EXPECT_EQ(result.exitCode, 1);
  for (const auto& part : c.errors) EXPECT_THAT(result.errors, HasSubstr(part));
  EXPECT_THAT(result.errors, Not(HasSubstr("Cause: null")));
}

INSTANTIATE_TEST_SUITE_P(
    Surroundings, ExampleHostSetupTest,
    ::testing::Values(
        // The test CA signed the API's certificate, and the host was not told to trust it.
        HostSetupCase{"UntrustedCertificate", /*trustsTheTestCa=*/false, /*dataHome=*/"data",
                      {"Bootstrap settings failed:\n", "--ca-file FILE"}},
        // XDG_DATA_HOME names a file, so no folder can be made under it (also as root).
        HostSetupCase{"DataFolderIsAFile", /*trustsTheTestCa=*/true, /*dataHome=*/"file",
                      {"Configuration failed: the application's folder ", "/file/vornik-example-host cannot be written"}}),
    [](const auto& test) { return test.param.name; });

std::string apiError(int status, const std::string& type, const std::string& message) {
  return R"({"status_code": )" + std::to_string(status) + R"(, "request_id": "request-id-test", "error_message": ")" +
         message + R"(", "error_type": ")" + type + R"(", "error_url": "https://docs.vornik.example/errors/x"})";
}

struct FailureCase {
  const char* name;
  std::string failingPath;
  vornik::testing::FakeAnswer answer;
  std::vector<std::string> errors;  // parts of standard error
};

// Test listings show the case's name rather than its bytes.
void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class ExampleHostFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ExampleHostFailureTest, ReportsTheFailedStepAndTheServersMessage) {
  const FailureCase& c = GetParam();
  vornik::testing::FakeAuthApi api;
  api.respond("GET", "/sdk/v1/projects/bootstrap/" + kHostToken, [](const auto&) {
    return vornik::testing::FakeAnswer(200, R"({"data": {"status_code": 200, "request_id": "r"}})");
  });
  api.respond("POST", "/sdk/v1/protected/ping", [](const auto&) {
    return vornik::testing::FakeAnswer(
        200, R"({"data": {"request_id": "r", "telemetry_id": "1c242b80-c423-6ea8-d1dd-973314de13ca"}})");
  });
  api.respond("POST", "/sdk/v1/sessions/refresh", [](const auto&) {
    return vornik::testing::FakeAnswer(200, R"({"data": {"session_token": "s", "expires_at_epoch_seconds": 1}})");
  });
  const auto answer = c.answer;
  api.respond(c.failingPath == "bootstrap" ? "GET" : "POST",
              c.failingPath == "bootstrap" ? "/sdk/v1/projects/bootstrap/" + kHostToken : c.failingPath,
              [answer](const auto&) { return answer; });

  const ProcessResult result =
      runHost({"--api-host", "127.0.0.1:" + std::to_string(api.port()), "--token", kHostToken, "--ca-file",
               vornik::testing::TestCertificateAuthority::shared().caCertificateFile().string()});
  EXPECT_EQ(result.exitCode, 1);
  for (const auto& part : c.errors) EXPECT_THAT(result.errors, HasSubstr(part));
  EXPECT_THAT(result.errors, Not(HasSubstr("\x1b")));
  EXPECT_THAT(result.output, Not(HasSubstr("failed")));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ExampleHostFailureTest,
    ::testing::Values(
        FailureCase{"BootstrapApiError", "bootstrap",
                    vornik::testing::FakeAnswer(404, apiError(404, "public_token_not_found",
                                                              "The public token was not found.")),
                    {"Bootstrap settings failed:\nUnexpected status 404", "error_message: The public token was not found.",
                     "error_type: public_token_not_found"}},
        FailureCase{"BootstrapWithoutErrorBody", "bootstrap", vornik::testing::FakeAnswer(502, "bad gateway", "text/plain"),
                    {"Bootstrap settings failed:\n", "Unexpected status 502"}},
        FailureCase{"ProtectedRequestApiError", "/sdk/v1/protected/ping",
                    vornik::testing::FakeAnswer(400, apiError(400, "invalid_request", "The request carries no id.")),
                    {"Protected request failed:\n", "VornikAPIError", "error_message: The request carries no id."}},
        FailureCase{"ProtectedRequestAcceptsAnErrorText", "/sdk/v1/protected/ping",
                    vornik::testing::FakeAnswer(
                        200, R"({"data": {"request_id": "r", "telemetry_id": "TELEMETRY_ERROR_FAST_FAILURE_0000003"}})"),
                    {"Protected request failed: the API accepted 'TELEMETRY_ERROR_FAST_FAILURE_0000003' as the "
                     "telemetry id, which is not one"}},
        // Escape sequences in the server's message reach the terminal as text.
        FailureCase{"ProtectedRequestApiErrorWithEscapes", "/sdk/v1/protected/ping",
                    vornik::testing::FakeAnswer(400, apiError(400, "invalid_request",
                                                              "\\u001b]0;owned\\u0007\\u001b[2JGone\\u009b1m")),
                    {"error_message: \\x1b]0;owned\\x07\\x1b[2JGone\\u009b1m"}},
        FailureCase{"RefreshPastTheClock", "/sdk/v1/sessions/refresh",
                    vornik::testing::FakeAnswer(
                        200, R"({"data": {"session_token": "s", "expires_at_epoch_seconds": 9223372037}})"),
                    {"Session refresh failed:\n", "Expiry 9223372037 s since the epoch is outside 0 to 9223372036",
                     "$.data.expires_at_epoch_seconds"}}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace vornik::example
