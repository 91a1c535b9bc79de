// vornik-sandbox: a local stand-in of the authentication API over HTTPS on 127.0.0.1, with a CA
// made for the run. It answers the bootstrap settings for any well-formed public token, a
// DFP-protected endpoint that checks the fields protection adds, a session refresh, and the API's
// error bodies everywhere else.
//
// Usage: vornik-sandbox [--dir FOLDER] [--port PORT] (--help says more).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/UUID.h"
#include "vornik/shared/common/data/PublicTokenInfo.h"
#include "vornik/testing/FakeAuthApi.h"
#include "vornik/testing/ReferenceTelemetryService.h"
#include "vornik/testing/TestCertificateAuthority.h"
#include "vornik/DeploymentSettings.h"

namespace {

using vornik::testing::FakeAnswer;
using vornik::testing::RecordedRequest;

constexpr std::string_view kBootstrapPrefix = "/sdk/v1/projects/bootstrap/";
constexpr const char kProtectedPath[] = "/sdk/v1/protected/ping";
constexpr const char kRefreshPath[] = "/sdk/v1/sessions/refresh";
constexpr const char kSandboxSessionToken[] = "sandbox-session-token";

std::string requestId() { return "request-id-sandbox-" + vornik::platform::randomUUIDString(); }

FakeAnswer apiError(int status, const std::string& type, const std::string& message) {
  const nlohmann::ordered_json body = {{"status_code", status},
                                       {"request_id", requestId()},
                                       {"error_message", message},
                                       {"error_type", type},
                                       {"error_url", "https://docs.vornik.example/errors/" + type}};
  return FakeAnswer(status, body.dump());
}

FakeAnswer data(nlohmann::ordered_json payload) {
  return FakeAnswer(200, nlohmann::ordered_json{{"data", std::move(payload)}}.dump());
}

// The public token that the Basic credentials name, if they are well-formed.
std::optional<std::string> credentialUser(const RecordedRequest& request) {
  const auto header = request.header("Authorization");
  if (!header || header->rfind("Basic ", 0) != 0) return std::nullopt;
  const auto decoded = vornik::platform::base64Decode(header->substr(6));
  if (!decoded) return std::nullopt;
  const std::string credentials(decoded->begin(), decoded->end());
  const auto colon = credentials.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return credentials.substr(0, colon);
}

bool wellFormed(const std::string& token) {
  try {
    vornik::sdk::data::getPublicTokenInfo(token);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

FakeAnswer bootstrap(const RecordedRequest& request) {
  const std::string token = request.path.substr(kBootstrapPrefix.size());
  if (!wellFormed(token)) return apiError(404, "public_token_not_found", "The public token was not found.");
  return data({
      {"status_code", 200},
      {"request_id", requestId()},
      {"disable_sdk_watermark", false},
      {"cname_domain", nullptr},
      {"email_domains", {vornik::deployment::kEmailDomain}},
      {"captcha_settings", {{"enabled", false}, {"siteKey", ""}}},
      {"pkce_required_for_email_magic_links", false},
      {"pkce_required_for_password_resets", false},
      {"pkce_required_for_oauth", true},
      {"pkce_required_for_sso", false},
      {"slug_pattern", nullptr},
      {"create_organization_enabled", false},
      {"dfp_protected_auth_enabled", true},
      {"dfp_protected_auth_mode", "OBSERVATION"},
      {"password_config", {{"luds_complexity", 3}, {"luds_minimum_count", 8}}},
      {"rbac_policy",
       {{"roles",
         {{{"role_id", "admin"},
           {"description", "Administrators"},
           {"permissions", {{{"resource_id", "documents"}, {"actions", {"*"}}}}}}}},
        {"resources", {{{"resource_id", "documents"}, {"description", "Documents"}, {"actions", {"read", "write"}}}}}}},
      {"vertical", "CONSUMER"},
  });
}

// A telemetry id is a UUID in hex (8-4-4-4-12): the error texts that the telemetry library answers
// when a run fails ("TELEMETRY_ERROR_...") are not ids.
bool isTelemetryId(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : std::isxdigit(static_cast<unsigned char>(text[i])) == 0) return false;
  }
  return true;
}

// Accepts a JSON object body that carries a telemetry id; a CAPTCHA token is optional.
FakeAnswer protectedPing(const RecordedRequest& request) {
  if (!credentialUser(request)) return apiError(401, "unauthorized_credentials", "Missing or malformed credentials.");
  const auto body = nlohmann::json::parse(request.body, nullptr, /*allow_exceptions=*/false);
  if (!body.is_object() || !body.contains("dfp_telemetry_id")) {
    return apiError(400, "invalid_request", "The request carries no dfp_telemetry_id.");
  }
  const auto& telemetry = body["dfp_telemetry_id"];
  if (!telemetry.is_string() || !isTelemetryId(telemetry.get<std::string>())) {
    return apiError(403, "captcha_required",
                    "A valid telemetry id is required; the request carries " + telemetry.dump() +
                        ", which is not one (8-4-4-4-12 hex digits).");
  }
  return data({{"status_code", 200},
               {"request_id", requestId()},
               {"telemetry_id", telemetry},
               {"captcha_token_present", body.contains("captcha_token")}});
}

FakeAnswer refreshSession(const RecordedRequest& request) {
  if (!credentialUser(request)) return apiError(401, "unauthorized_credentials", "Missing or malformed credentials.");
  const auto expiresIn = std::chrono::minutes(60);
  const auto expiresAt = std::chrono::duration_cast<std::chrono::seconds>(
                             (std::chrono::system_clock::now() + expiresIn).time_since_epoch())
                             .count();
  return data({{"status_code", 200},
               {"request_id", requestId()},
               {"session_token", kSandboxSessionToken},
               {"expires_at_epoch_seconds", expiresAt}});
}

constexpr const char kUsage[] = "usage: vornik-sandbox [--dir FOLDER] [--port PORT]";

int badArguments(const std::string& why) {
  std::cerr << "vornik-sandbox: " << why << "\n" << kUsage << "\nRun 'vornik-sandbox --help' for more.\n";
  return 2;
}

void printHelp() {
  std::cout << kUsage << R"(

A local stand-in of the Vornik authentication API over HTTPS on 127.0.0.1, with a certificate
authority made for the run, and the reference telemetry service beside it. It answers the
bootstrap settings for any well-formed public token, a DFP-protected endpoint
(sdk/v1/protected/ping) that refuses a request without a valid telemetry id, a session refresh,
and the API's error bodies everywhere else.

Options:
  --dir FOLDER  Where to write the CA certificate, the server's certificate and key and the
                ready file (created if missing, kept on exit). Without it the sandbox makes a
                private folder under $TMPDIR (or /tmp), names it on the line it prints, and
                removes it when it stops. A running sandbox holds FOLDER/lock: a second sandbox
                given the same folder is refused and leaves the folder's files as they are.
  --port PORT   The API's port (0 to 65535; 0 or none: a free one); a port that another program
                listens on is refused before anything is written.
  -h, --help    Show this help and exit.

On start it removes an earlier FOLDER/ready; once it listens it writes FOLDER/ready anew, shell
assignments to source with '.':
  VORNIK_SANDBOX_HOST           the API's host and port, 127.0.0.1:PORT
  VORNIK_SANDBOX_CA             the CA certificate file (PEM) that the clients must trust
  VORNIK_SANDBOX_TOKEN          a public test token that the sandbox accepts
  VORNIK_SANDBOX_TELEMETRY_URL  the reference telemetry service's submit URL
and prints one line with its address and the ready file. It runs until SIGINT or SIGTERM and
removes FOLDER/ready when it stops, so that a wait for the file never passes on a stale one:
  until [ -f FOLDER/ready ]; do sleep 0.1; done; . FOLDER/ready

Exit status: 0 after a stop signal, 1 when it cannot start (a port or a folder in use among
others), 2 for bad arguments.
)";
}

// `value` in single quotes for a POSIX shell: a quote inside becomes '\'' .
std::string shellQuoted(const std::string& value) {
  std::string quoted = "'";
  for (const char c : value) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// A folder made for this run (mode 0700, unpredictable name), removed with everything in it when
// the object dies.
class RunFolder {
 public:
  RunFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vornik-sandbox-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "cannot create a folder from " + pattern);
    }
    path_ = pattern;
  }
  ~RunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A listening socket on 127.0.0.1:`port`, which keeps the port from other programs until the API
// takes it over; raises when another program listens there.
class PortReservation {
 public:
  explicit PortReservation(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int yes = 1;
    if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 1) != 0) {
      release();
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) +
                               ": the port is in use or not allowed");
    }
  }
  ~PortReservation() { release(); }
  PortReservation(const PortReservation&) = delete;
  PortReservation& operator=(const PortReservation&) = delete;
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// An exclusive lock on FOLDER/lock, held until the process ends; raises when another sandbox holds it.
void lockFolder(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      throw std::runtime_error(folder.string() + " is in use by another sandbox (it holds " + path.string() + ")");
    }
    throw std::system_error(error, std::generic_category(), "cannot lock " + path.string());
  }
}

// Written by the stop signals' handler, read by the main thread.
int stopPipe[2] = {-1, -1};

extern "C" void onStopSignal(int) {
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path folder;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    if (const std::string arg = argv[i]; arg == "-h" || arg == "--help") {
      printHelp();
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--dir" || arg == "--port") && i + 1 >= argc) return badArguments(arg + " needs a value");
    if (arg == "--dir") {
      folder = argv[++i];
      if (folder.empty()) return badArguments("--dir needs a folder");
    } else if (arg == "--port") {
      const std::string text = argv[++i];
      char* end = nullptr;
      errno = 0;
      const long value = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end != '\0' || errno != 0 ||
          value > 65535) {
        return badArguments("--port '" + text + "' is not a number from 0 to 65535");
      }
      port = static_cast<int>(value);
    } else {
      return badArguments("unknown argument '" + arg + "'");
    }
  }
  // A stop signal may reach any thread, also one that a loaded library started before main (the
  // web engine's allocator does): its handler only wakes the main thread. The threads started here
  // inherit a mask that blocks the signals, so that their system calls are not interrupted; the
  // main thread unblocks them once it waits.
  if (::pipe(stopPipe) != 0) {
    std::perror("vornik-sandbox: pipe");
    return 1;
  }
  struct sigaction stop {};
  stop.sa_handler = onStopSignal;
  stop.sa_flags = SA_RESTART;
  sigemptyset(&stop.sa_mask);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  try {
    // Declared before everything that writes into the folder or serves from it, so it goes last.
    std::optional<RunFolder> ownFolder;
    // The port and the folder are taken before anything is written: a second sandbox on a live
    // one's port or folder leaves that sandbox's files alone.
    std::optional<PortReservation> reservation;
    if (port != 0) reservation.emplace(port);
    if (folder.empty()) folder = ownFolder.emplace().path();
    std::filesystem::create_directories(folder);
    lockFolder(folder);
    std::filesystem::remove(folder / "ready");
    const vornik::testing::TestCertificateAuthority authority(folder);

    vornik::testing::FakeAuthApi::Options options;
    options.identity = authority.serverIdentity();
    options.port = port;
    if (reservation) reservation->release();
    vornik::testing::FakeAuthApi api(options);
    api.respond("POST", kProtectedPath, protectedPing);
    api.respond("POST", kRefreshPath, refreshSession);
    api.respondToOthers([](const RecordedRequest& request) {
      if (request.method == "GET" && request.path.rfind(kBootstrapPrefix, 0) == 0) return bootstrap(request);
      return apiError(404, "not_found", "No such endpoint.");
    });

    // The telemetry service beside it, on a port of its own.
    vornik::testing::ReferenceTelemetryService telemetry(authority);

    const std::string host = "127.0.0.1:" + std::to_string(api.port());
    const std::string token = std::string(vornik::deployment::kPublicTokenPrefix) + "test-" +
                              vornik::platform::randomUUIDString();
    {
      std::ofstream ready(folder / "ready.tmp");
      ready << "VORNIK_SANDBOX_HOST=" << shellQuoted(host) << "\n"
            << "VORNIK_SANDBOX_CA=" << shellQuoted(authority.caCertificateFile().string()) << "\n"
            << "VORNIK_SANDBOX_TOKEN=" << shellQuoted(token) << "\n"
            << "VORNIK_SANDBOX_TELEMETRY_URL=" << shellQuoted(telemetry.submitUrl()) << "\n";
      if (!ready.flush()) throw std::runtime_error("cannot write " + (folder / "ready.tmp").string());
    }
    std::filesystem::rename(folder / "ready.tmp", folder / "ready");
    std::printf("vornik-sandbox listening on https://%s/ (CA file %s; settings in %s)\n", host.c_str(),
                authority.caCertificateFile().c_str(), (folder / "ready").c_str());
    std::fflush(stdout);

    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    char byte = 0;
    while (::read(stopPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    api.stop();
    std::filesystem::remove(folder / "ready");
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "vornik-sandbox: " << e.what() << "\n";
    return 1;
  }
}
