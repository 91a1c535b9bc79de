/*
 * Tests the example host's command-line checks, case by case, in tables. ApiHostTest calls
 * checkApiHost directly: an accepted value must come back normalised with no error, and a refused
 * one with an empty host and a message that quotes the value. HostArgumentsTest runs
 * parseHostArguments on whole argument lists and compares the kind and the full message.
 * HostOptionValueTest adds one option after a valid host and token, so that option alone decides
 * the outcome. The last two tests check the fields of a run and the help text.
 */
#include "examples/HostOptions.h"

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vornik/testing/TestSupport.h"
#include "vornik/DeploymentSettings.h"

namespace vornik::example {
namespace {

using ::testing::HasSubstr;
using Kind = ParsedArguments::Kind;

// A well-formed public token, the prefix followed by "test-" and a UUID, matching kTokenForm;
// cases that must get past the token check use it.
const std::string kToken = std::string(deployment::kPublicTokenPrefix) + "test-0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";

struct HostCase {
  const char* name;
  std::string value;
  std::string host;   // empty: refused
  std::string error;  // a part of the refusal
};

// gtest finds this overload by argument-dependent lookup, since it sits in the same namespace as
// HostCase.
void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }  // listings show the name

class ApiHostTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(ApiHostTest, AcceptsHostAndPortOnly) {
  const HostCase& c = GetParam();
  const ApiHostCheck check = checkApiHost(c.value);
  EXPECT_EQ(check.host, c.host);
  // An empty expected host marks a case that must be refused; the message is then checked only for
  // a phrase, not in full.
  if (c.host.empty()) {
    // Every refusal must quote the value as given, in single quotes, so the user can see what was
    // rejected.
    EXPECT_THAT(check.error, HasSubstr("'" + c.value + "'"));
    EXPECT_THAT(check.error, HasSubstr(c.error));
  } else {
    EXPECT_EQ(check.error, "");
  }
}

// The name generator turns each case's name into the test's suffix, so names must be unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ApiHostTest,
    ::testing::Values(
        HostCase{"Name", "api.vornik.example", /*host=*/"api.vornik.example", ""},
        HostCase{"NameAndPort", "127.0.0.1:8443", /*host=*/"127.0.0.1:8443", ""},
        HostCase{"Ipv6", "[::1]:8443", /*host=*/"[::1]:8443", ""},
        HostCase{"HttpsSchemeDropped", "https://127.0.0.1:8443", /*host=*/"127.0.0.1:8443", ""},
        HostCase{"SchemeAnyCase", "HTTPS://api.vornik.example", /*host=*/"api.vornik.example", ""},
        HostCase{"TrailingSlashDropped", "127.0.0.1:8443/", /*host=*/"127.0.0.1:8443", ""},
        HostCase{"UrlOfTheHost", "https://api.vornik.example/", /*host=*/"api.vornik.example", ""},
        // Plain HTTP is never used by the client.
        HostCase{"HttpScheme", "http://127.0.0.1:8443", "", "the scheme 'http' is not supported"},
        HostCase{"Path", "https://api.vornik.example/sdk/v1", "", "without path"},
        HostCase{"TwoSlashes", "127.0.0.1:8443//", "", "without path"},
        HostCase{"Query", "api.vornik.example?x=1", "", "without path, query"},
        HostCase{"UserName", "user@api.vornik.example", "", "user name"},
        HostCase{"Empty", "", "", "no host"},
        HostCase{"SchemeOnly", "https://", "", "no host"},
        HostCase{"PortOnly", ":8443", "", "no host"},
        HostCase{"EmptyPort", "127.0.0.1:", "", "port '' is not a number"},
        HostCase{"PortZero", "127.0.0.1:0", "", "outside 1 to 65535"},
        HostCase{"PortTooLarge", "127.0.0.1:65536", "", "outside 1 to 65535"},
        HostCase{"PortNotANumber", "127.0.0.1:https", "", "port 'https' is not a number"},
        HostCase{"SignedPort", "127.0.0.1:+443", "", "is not a number"},
        HostCase{"Blank", "api vornik", "", "only letters, digits"},
        HostCase{"BareIpv6", "::1", "", "in brackets"},
        HostCase{"UnclosedIpv6", "[::1:8443", "", "no closing ']'"},
        HostCase{"JunkAfterIpv6", "[::1]x", "", "only ':PORT'"}),
    [](const auto& test) { return test.param.name; });

// Unlike HostCase, this compares the whole message, so any change to the wording in
// parseHostArguments must be made here too.
struct ArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
  Kind kind;
  std::string error;  // the whole message, for kError
};

void PrintTo(const ArgumentsCase& c, std::ostream* out) { *out << c.name; }  // listings show the name

class HostArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

// For kRun and kHelp the expected error is "", so a stray message on success also fails.
TEST_P(HostArgumentsTest, NamesTheWrongArgument) {
  const ArgumentsCase& c = GetParam();
  const ParsedArguments parsed = parseHostArguments(c.arguments);
  EXPECT_EQ(parsed.kind, c.kind);
  EXPECT_EQ(parsed.error, c.error);
}

// The token form as the parser's refusal spells it; the help test also expects this exact text.
const std::string kTokenForm = std::string(deployment::kPublicTokenPrefix) + "test-<UUID> or " +
                               deployment::kPublicTokenPrefix + "live-<UUID>";

// NoArguments yields "--api-host is missing", so a missing host is reported before a missing
// token. ShortHelpAmongOthers gets kHelp even though "x" is no valid token: a help request wins
// over every other fault. Run shows that the https form with a trailing slash passes through the
// parser as well.
INSTANTIATE_TEST_SUITE_P(
    Table, HostArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"Help", {"--help"}, Kind::kHelp, ""},
        ArgumentsCase{"ShortHelpAmongOthers", {"--token", "x", "-h"}, Kind::kHelp, ""},
        ArgumentsCase{"Run", {"--api-host", "https://127.0.0.1:1/", "--token", kToken}, Kind::kRun, ""},
        ArgumentsCase{"NoArguments", {}, Kind::kError, "--api-host is missing"},
        ArgumentsCase{"MissingToken", {"--api-host", "h"}, Kind::kError, "--token is missing"},
        ArgumentsCase{"MissingValue", {"--token"}, Kind::kError, "--token needs a value"},
        ArgumentsCase{"UnknownOption", {"--verbose"}, Kind::kError, "unknown option '--verbose'"},
        ArgumentsCase{"EqualsForm",
                      {"--token=x"},
                      Kind::kError,
                      "unknown option '--token=x' (write the value after a space: --token VALUE)"},
        ArgumentsCase{"StrayValue", {"h"}, Kind::kError, "unexpected argument 'h' (every value follows its option)"},
        ArgumentsCase{"Twice", {"--api-host", "a", "--api-host", "b"}, Kind::kError, "--api-host is given more than once"},
        ArgumentsCase{"FlagTwice",
                      {"--plant-legacy-session", "--api-host", "h", "--token", kToken, "--plant-legacy-session"},
                      Kind::kError,
                      "--plant-legacy-session is given more than once"},
        ArgumentsCase{"BadHost",
                      {"--api-host", "ftp://h", "--token", kToken},
                      Kind::kError,
                      "--api-host 'ftp://h': the scheme 'ftp' is not supported; the API is reached over https"},
        ArgumentsCase{"BadToken",
                      {"--api-host", "h", "--token", "abc"},
                      Kind::kError,
                      "--token 'abc' is not a public token; its form is " + kTokenForm}),
    [](const auto& test) { return test.param.name; });

// The value of one option after a valid host and token: refused with a message that names the
// option and the value, or kept as given.
struct OptionValueCase {
  const char* name;
  const char* option;
  std::string value;
  std::string refusal;  // what follows "<option> '<value>'" in the message; empty: accepted
};

void PrintTo(const OptionValueCase& c, std::ostream* out) { *out << c.name; }  // listings show the name

class HostOptionValueTest : public ::testing::TestWithParam<OptionValueCase> {};

// Host "h" and kToken are both valid, so only the appended option and its value decide the result.
TEST_P(HostOptionValueTest, RefusesOrKeepsTheValue) {
  const OptionValueCase& c = GetParam();
  const ParsedArguments parsed = parseHostArguments({"--api-host", "h", "--token", kToken, c.option, c.value});
  if (!c.refusal.empty()) {
    EXPECT_EQ(parsed.kind, Kind::kError);
    // The message is "<option> '<value>'" followed by the table's refusal, for example "--ca-file
    // '/' is not a readable file".
    EXPECT_EQ(parsed.error, std::string(c.option) + " '" + c.value + "'" + c.refusal);
    return;
  }
  ASSERT_EQ(parsed.kind, Kind::kRun) << parsed.error;
  // Accepted cases are checked only against dfpSubmitUrl, so this makes any other accepted option
  // fail instead of passing unchecked.
  ASSERT_EQ(std::string(c.option), "--dfp-submit-url");
  // The submit URL is kept exactly as given, path included, unlike the API host, which is
  // normalised.
  EXPECT_EQ(parsed.options.dfpSubmitUrl, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostOptionValueTest,
    ::testing::Values(
        OptionValueCase{"MissingCaFile", "--ca-file", "/nonexistent/ca.pem", " is not a readable file"},
        OptionValueCase{"FolderAsCaFile", "--ca-file", "/", " is not a readable file"},
        // Envelopes always go over https.
        OptionValueCase{"PlainHttpSubmitUrl", "--dfp-submit-url", "http://t.example/submit",
                        ": the telemetry service is reached over https"},
        OptionValueCase{"SubmitUrlWithQuery", "--dfp-submit-url", "https://t.example/submit?x=1",
                        ": give only a host, an optional port and a path"},
        OptionValueCase{"SubmitUrlWithoutHost", "--dfp-submit-url", "https:///submit", ": no host is given"},
        OptionValueCase{"SubmitUrl", "--dfp-submit-url", "https://127.0.0.1:8443/submit", ""},
        OptionValueCase{"SubmitHostOnly", "--dfp-submit-url", "telemetry.example.com", ""},
        OptionValueCase{"SubmitUrlIpv6", "--dfp-submit-url", "https://[::1]:9/x/submit", ""}),
    [](const auto& test) { return test.param.name; });

TEST(HostArgumentsTest, KeepsTheCheckedValues) {
  // A --ca-file must exist, so the test writes one into a temporary folder.
  const testing::TemporaryFolder folder;
  const std::string caFile = (folder.path() / "ca.pem").string();
  // One byte that is not PEM is enough: the parser checks only that the file can be read, not what
  // it holds.
  std::ofstream(caFile) << "x";
  const ParsedArguments parsed =
      parseHostArguments({"--ca-file", caFile, "--token", kToken, "--api-host", "https://127.0.0.1:8443/"});
  ASSERT_EQ(parsed.kind, Kind::kRun) << parsed.error;
  // The scheme and the trailing slash are dropped before the host is stored.
  EXPECT_EQ(parsed.options.apiHost, "127.0.0.1:8443");
  EXPECT_EQ(parsed.options.token, kToken);
  EXPECT_EQ(parsed.options.caFile, caFile);
  // Options that are left out keep their defaults: false for the flag and empty for the submit
  // URL.
  EXPECT_FALSE(parsed.options.plantLegacySession);
  EXPECT_EQ(parsed.options.dfpSubmitUrl, "");
  // The flag takes no value and may stand anywhere.
  const ParsedArguments planting =
      parseHostArguments({"--token", kToken, "--plant-legacy-session", "--api-host", "127.0.0.1:8443"});
  ASSERT_EQ(planting.kind, Kind::kRun) << planting.error;
  EXPECT_TRUE(planting.options.plantLegacySession);
}

TEST(HostHelpTest, DescribesEveryOptionAndTheTokenForm) {
  const std::string help = hostHelpText();
  // rfind from position 0 can match only at the start, so this checks that the help text begins
  // with the usage line and a newline.
  EXPECT_EQ(help.rfind(hostUsageLine() + "\n", 0), 0u);
  for (const std::string part : {"--api-host", "--token", "--ca-file", "--dfp-submit-url", "--plant-legacy-session",
                                 "--help", "vornik-sandbox", "Exit status"}) {
    EXPECT_THAT(help, HasSubstr(part));
  }
  EXPECT_THAT(help, HasSubstr(kTokenForm));
}

}  // namespace
}  // namespace vornik::example
