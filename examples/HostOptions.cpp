/*
 * Parses and checks the example host's command line and builds its usage and help text.
 * parseHostArguments reads options in name and value pairs. Each value goes to a matching check:
 * checkApiHost, checkSubmitUrl, the SDK's public-token parser, or a file test. checkSubmitUrl
 * passes its host part to checkApiHost, so both share the same host and port rules. Failures come
 * back as message text in the result structs, and only the token check catches an exception. A
 * help flag is looked for before anything else, so it wins even when the other arguments are bad.
 */
#include "examples/HostOptions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/data/PublicTokenInfo.h"
#include "vornik/DeploymentSettings.h"

namespace vornik::example {
namespace {

constexpr std::string_view kHttpsScheme = "https://";

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  // The size test comes first, so std::equal never reads past the end of `text` when the prefix is
  // longer.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // The cast to unsigned char matters: std::tolower on a negative char value is
           // undefined.
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

bool isHostNameCharacter(char c) {
  // Colons are left out because checkApiHost splits off ":PORT" before it checks the host
  // characters.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.';
}

bool isIpv6Character(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

// Empty when `port` is a number from 1 to 65535 written with digits only.
std::string checkPort(std::string_view port) {
  // The five-digit cap keeps std::stoi within int range. "80a" fails here, while "99999" and "0"
  // pass here and fail the range test below. "08080" is accepted as 8080.
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return "the port '" + std::string(port) + "' is not a number from 1 to 65535";
  }
  const int value = std::stoi(std::string(port));
  if (value < 1 || value > 65535) return "the port " + std::string(port) + " is outside 1 to 65535";
  return {};
}

std::string inQuotes(std::string_view text) {
  std::string result = "'";
  result.append(text).append("'");
  return result;
}

std::string tokenForm() {
  return std::string(deployment::kPublicTokenPrefix) + "test-<UUID> or " +
         std::string(deployment::kPublicTokenPrefix) + "live-<UUID>";
}

}  // namespace

ApiHostCheck checkApiHost(std::string_view value) {
  // Every refusal quotes the whole original value, not the stripped `rest`.
  const auto refuse = [&](const std::string& why) { return ApiHostCheck{{}, inQuotes(value) + ": " + why}; };
  std::string_view rest = value;
  if (startsWithIgnoringCase(rest, kHttpsScheme)) {
    rest.remove_prefix(kHttpsScheme.size());
  } else if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
    return refuse("the scheme " + inQuotes(rest.substr(0, scheme)) + " is not supported; the API is reached over https");
  }
  // Only one trailing slash is dropped. "host//" leaves "host/", which the path test below
  // refuses.
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.empty()) return refuse("no host is given");
  if (const auto at = rest.find_first_of("/?#"); at != std::string_view::npos) {
    return refuse("give only a host and an optional port, without path, query or fragment");
  }
  if (rest.find('@') != std::string_view::npos) return refuse("a user name is not accepted");

  std::string_view host = rest;
  std::string_view port;
  bool hasPort = false;
  // Bracketed IPv6 form: `host` becomes the text between the brackets, and anything after ']' must
  // be ":PORT".
  if (rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return refuse("the IPv6 address has no closing ']'");
    host = rest.substr(1, close - 1);
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return refuse("only ':PORT' may follow the IPv6 address");
      hasPort = true;
      port = after.substr(1);
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), isIpv6Character)) {
      return refuse("the IPv6 address is not valid");
    }
  } else {
    const auto colon = rest.find(':');
    if (colon != std::string_view::npos) {
      // A second colon means an unbracketed IPv6 address such as "::1:8443", which cannot be split
      // into host and port.
      if (rest.find(':', colon + 1) != std::string_view::npos) {
        return refuse("an IPv6 address must be written in brackets, as [::1]:PORT");
      }
      host = rest.substr(0, colon);
      hasPort = true;
      port = rest.substr(colon + 1);
    }
    if (host.empty()) return refuse("no host is given");
    if (!std::all_of(host.begin(), host.end(), isHostNameCharacter)) {
      return refuse("the host name may hold only letters, digits, '-' and '.'");
    }
  }
  if (hasPort) {
    if (const std::string why = checkPort(port); !why.empty()) return refuse(why);
  }
  return ApiHostCheck{std::string(rest), {}};
}

SubmitUrlCheck checkSubmitUrl(std::string_view value) {
  std::string_view rest = value;
  constexpr std::string_view kScheme = "https://";
  if (rest.substr(0, kScheme.size()) == kScheme) {
    rest.remove_prefix(kScheme.size());
  } else if (rest.find("://") != std::string_view::npos) {
    return SubmitUrlCheck{{}, inQuotes(value) + ": the telemetry service is reached over https"};
  }
  const std::string_view host = rest.substr(0, rest.find('/'));
  const std::string_view path = rest.substr(host.size());
  if (path.find_first_of("?# \t") != std::string_view::npos) {
    return SubmitUrlCheck{{}, inQuotes(value) + ": give only a host, an optional port and a path"};
  }
  if (host.empty()) return SubmitUrlCheck{{}, inQuotes(value) + ": no host is given"};
  // The host must pass the API host's rules. The message from that check quotes only the host
  // part, not the whole URL.
  if (const ApiHostCheck check = checkApiHost(host); !check.error.empty()) {
    return SubmitUrlCheck{{}, check.error};
  }
  // The URL is returned unchanged, with its scheme and path.
  return SubmitUrlCheck{std::string(value), {}};
}

ParsedArguments parseHostArguments(const std::vector<std::string>& arguments) {
  ParsedArguments result;
  // Sets the error kind and message and returns a copy of `result`, so each check can end the
  // parse in one statement.
  const auto fail = [&](std::string message) {
    result.kind = ParsedArguments::Kind::kError;
    result.error = std::move(message);
    return result;
  };
  // Help is found anywhere in the list, even in a value position, before any option is checked.
  if (std::find_if(arguments.begin(), arguments.end(),
                   [](const std::string& a) { return a == "-h" || a == "--help"; }) != arguments.end()) {
    result.kind = ParsedArguments::Kind::kHelp;
    return result;
  }

  bool seenHost = false;
  bool seenToken = false;
  bool seenCaFile = false;
  bool seenSubmitUrl = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    // Points at the current option's flag, so one duplicate test below serves all four value
    // options.
    bool* seen = nullptr;
    // This option takes no value; its own field doubles as its seen flag.
    if (name == "--plant-legacy-session") {
      if (result.options.plantLegacySession) return fail(name + " is given more than once");
      result.options.plantLegacySession = true;
      continue;
    }
    if (name == "--api-host") {
      seen = &seenHost;
    } else if (name == "--token") {
      seen = &seenToken;
    } else if (name == "--ca-file") {
      seen = &seenCaFile;
    } else if (name == "--dfp-submit-url") {
      seen = &seenSubmitUrl;
    } else if (name.rfind("--", 0) == 0 && name.find('=') != std::string::npos) {
      return fail("unknown option " + inQuotes(name) + " (write the value after a space: " +
                  name.substr(0, name.find('=')) + " VALUE)");
    } else if (name.rfind("-", 0) == 0) {
      return fail("unknown option " + inQuotes(name));
    } else {
      return fail("unexpected argument " + inQuotes(name) + " (every value follows its option)");
    }
    if (*seen) return fail(name + " is given more than once");
    *seen = true;
    // The next word is always taken as the value. So "--token --api-host" gives the token
    // "--api-host", which then fails the token check.
    if (i + 1 >= arguments.size()) return fail(name + " needs a value");
    const std::string& value = arguments[++i];

    if (name == "--api-host") {
      ApiHostCheck check = checkApiHost(value);
      if (!check.error.empty()) return fail("--api-host " + check.error);
      result.options.apiHost = std::move(check.host);
    } else if (name == "--token") {
      try {
        // Called only for its exception; the returned token information is not kept.
        sdk::data::getPublicTokenInfo(value);
      } catch (const platform::InvalidArgumentException&) {
        return fail("--token " + inQuotes(value) + " is not a public token; its form is " + tokenForm());
      }
      result.options.token = value;
    } else if (name == "--dfp-submit-url") {
      SubmitUrlCheck check = checkSubmitUrl(value);
      if (!check.error.empty()) return fail("--dfp-submit-url " + check.error);
      result.options.dfpSubmitUrl = std::move(check.url);
    } else {
      // The only name left is --ca-file. The error_code overload makes a path that cannot be
      // inspected count as not a file, instead of throwing.
      std::error_code error;
      // Only that a regular file exists is checked here; its contents are not read.
      if (value.empty() || !std::filesystem::is_regular_file(value, error)) {
        return fail("--ca-file " + inQuotes(value) + " is not a readable file");
      }
      result.options.caFile = value;
    }
  }
  // --ca-file and --dfp-submit-url are optional. The kind becomes kRun only here, so every earlier
  // return leaves kHelp or kError.
  if (!seenHost) return fail("--api-host is missing");
  if (!seenToken) return fail("--token is missing");
  result.kind = ParsedArguments::Kind::kRun;
  return result;
}

// Shared by the argument error messages and the first line of the help text.
std::string hostUsageLine() {
  return "usage: vornik-example-host --api-host HOST[:PORT] --token TOKEN [--ca-file FILE]"
         " [--dfp-submit-url URL] [--plant-legacy-session]";
}

// The sandbox recipe is cut from this text, starting at "  dir=$(mktemp -d)" and ending before
// "\nWithout --dir", and run by bash from the build folder. Those two markers and the lines
// between them must stay one runnable shell block.
std::string hostHelpText() {
  return hostUsageLine() +
         "\n"
         "\n"
         "Does what an SDK layer built on the Vornik core does at start-up, against an\n"
         "authentication API: builds the client configuration for a public token, fetches the\n"
         "project's bootstrap settings, runs its migration (which carries over a session left by\n"
         "an earlier install of the native SDK, if there is one), makes a DFP-protected request\n"
         "and waits for one session refresh; --dfp-submit-url names the telemetry service whose\n"
         "ids protect that request, and the host then also asks the telemetry library for one\n"
         "telemetry id. The migration's outcome is recorded in the application's folder\n"
         "($XDG_DATA_HOME/vornik-example-host): a later run does not run it again.\n"
         "Results go to standard output, failures to standard error.\n"
         "\n"
         "Options:\n"
         "  --api-host HOST[:PORT]  The API host, e.g. 127.0.0.1:8443 or " +
         std::string(deployment::kTestApiHost) +
         ".\n"
         "                          The API is reached over https; a leading \"https://\" and a\n"
         "                          trailing \"/\" are accepted and dropped. Write an IPv6 address\n"
         "                          in brackets: [::1]:8443.\n"
         "  --token TOKEN           The project's public token:\n"
         "                            " +
         tokenForm() +
         "\n"
         "                          with the UUID in lower-case hex (8-4-4-4-12). A test token\n"
         "                          talks to the test environment, a live token to the live one.\n"
         "  --ca-file FILE          Extra trusted CA certificates (PEM), e.g. the sandbox's CA.\n"
         "  --dfp-submit-url URL    The telemetry service's submit URL (https; only its host is\n"
         "                          used), e.g. the sandbox's VORNIK_SANDBOX_TELEMETRY_URL.\n"
         "  --plant-legacy-session  First leave, in the application's folder and keychain, the\n"
         "                          encrypted session token that an earlier install would have\n"
         "                          left, for the migration to carry over.\n"
         "  -h, --help              Show this help and exit.\n"
         "\n"
         "Exit status: 0 when every step succeeded, 1 when one failed, 2 for bad arguments.\n"
         "\n"
         "Against the local sandbox, started by hand from the build folder (build/release):\n"
         "  dir=$(mktemp -d)\n"
         "  testing/sandbox/vornik-sandbox --dir \"$dir\" &   # prints a line once it listens\n"
         "  while [ ! -e \"$dir/ready\" ] && kill -0 $!; do sleep 0.1; done\n"
         "  . \"$dir/ready\"   # sets VORNIK_SANDBOX_HOST, _CA, _TOKEN and _TELEMETRY_URL\n"
         "  examples/vornik-example-host --api-host \"$VORNIK_SANDBOX_HOST\" \\\n"
         "      --ca-file \"$VORNIK_SANDBOX_CA\" --token \"$VORNIK_SANDBOX_TOKEN\" \\\n"
         "      --dfp-submit-url \"$VORNIK_SANDBOX_TELEMETRY_URL\"\n"
         "  kill %1; wait; rm -r \"$dir\"   # SIGINT or SIGTERM stops the sandbox\n"
         "Without --dir the sandbox makes a private temporary folder, names its ready file on\n"
         "the line it prints, and removes the folder when it stops; 'vornik-sandbox --help'\n"
         "says more.\n";
}

}  // namespace vornik::example
