// The example host's command line: reading it, checking each argument, and the help text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vornik::example {

/// What the host runs with once the arguments are checked.
struct HostOptions {
  std::string apiHost;  ///< "host" or "host:port", without scheme or slash.
  std::string token;    ///< A well-formed public token.
  std::string caFile;   ///< Extra trusted CA certificates (PEM); empty for the system's only.
  /// The telemetry service's submit URL; empty: the host asks for no telemetry id.
  std::string dfpSubmitUrl;
  bool plantLegacySession = false;  ///< Leave an earlier install's session for the migration to find.
};

/// The outcome of reading the command line.
struct ParsedArguments {
  enum class Kind { kRun, kHelp, kError };
  Kind kind = Kind::kError;
  HostOptions options;  ///< Set for kRun.
  std::string error;    ///< For kError: one line that names the wrong argument and says why.
};

/// Reads the arguments that follow the program name. "-h" or "--help" anywhere asks for help.
/// Never raises for bad input: every fault is a kError with its message. Reads the file system only
/// to check that a --ca-file exists.
ParsedArguments parseHostArguments(const std::vector<std::string>& arguments);

/// The result of checking an --api-host value.
struct ApiHostCheck {
  std::string host;   ///< The normalised "host[:port]"; empty when `error` is set.
  std::string error;  ///< Why the value was refused; empty when it was accepted.
};

/// Accepts "host", "host:port" or "[IPv6]:port", optionally written as an https URL without path
/// ("https://host:port/"): the scheme and one trailing slash are dropped. Refuses other schemes,
/// paths, queries, fragments, user names, blanks and ports outside 1..65535.
ApiHostCheck checkApiHost(std::string_view value);

/// The result of checking a --dfp-submit-url value.
struct SubmitUrlCheck {
  std::string url;    ///< The value as given; empty when `error` is set.
  std::string error;  ///< Why the value was refused; empty when it was accepted.
};

/// Accepts an https URL or a bare host whose host part ("host", "host:port", "[IPv6]:port") passes
/// checkApiHost; a path may follow (the telemetry library uses only the host and posts to
/// "/submit"). Refuses other schemes, blanks, queries, fragments and user names.
SubmitUrlCheck checkSubmitUrl(std::string_view value);

/// The one-line synopsis.
std::string hostUsageLine();

/// The full help text: what the host does, each option, the token's form, the exit codes and how
/// to run it against a hand-started sandbox.
std::string hostHelpText();

}  // namespace vornik::example
