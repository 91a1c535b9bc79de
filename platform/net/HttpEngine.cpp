#include "vornik/platform/net/HttpEngine.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vornik/platform/async/CancellableWait.h"
#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/crypto/OpenSsl.h"
#include "vornik/platform/dispatch/DroppedFailures.h"
#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/net/HttpHeaderCollector.h"

namespace vornik::platform::net {

namespace {

using Clock = std::chrono::steady_clock;
using Kind = HttpTransportError::Kind;

using crypto::internal::Bio;
using crypto::internal::X509Certificate;
using crypto::internal::X509Store;

constexpr std::size_t kMaxConnectionsPerHost = HttpEngine::kMaxConnectionsPerHost;
constexpr std::size_t kMaxHeaderBytes = HttpEngine::kMaxResponseHeaderSize;
// Idle easy handles kept for reuse; a burst beyond this creates and frees handles.
constexpr std::size_t kMaxIdleHandles = 128;
// Connections kept open between transfers: above any burst, so that a burst does not end with its
// connections closed (libcurl's default is four per transfer in the multi handle at that moment).
constexpr long kMaxCachedConnections = 256;

std::string drainOpenSslErrors() {
  std::string text = crypto::internal::drainErrors();
  return text.empty() ? "no detail" : text;
}

// Where libcurl finds the system's trusted certificates when nothing else is configured.
struct SystemTrust {
  std::string caFile;
  std::string caPath;
};

SystemTrust systemTrust() {
  SystemTrust trust;
  CURL* probe = curl_easy_init();
  if (probe == nullptr) throw IllegalStateException(std::string("The HTTP library cannot create a transfer"));
  char* text = nullptr;
  if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &text) == CURLE_OK && text != nullptr) trust.caFile = text;
  text = nullptr;
  if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &text) == CURLE_OK && text != nullptr) trust.caPath = text;
  curl_easy_cleanup(probe);
  return trust;
}

// The certificates that TLS connections trust: the system's, plus those of an extra CA file when
// one is set. Built once per setting and handed to every connection made under it, so that a new
// connection does not load the system bundle again.
struct Trust {
  std::optional<std::filesystem::path> extraCaFile;
  X509Store store;
};

struct FileCloser {
  explicit FileCloser(int fd) : fd(fd) {}
  ~FileCloser() { ::close(fd); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  int fd;
};

std::vector<X509Certificate> readCertificates(const std::filesystem::path& file) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever; what is not a regular file
  // is refused before anything is read from it.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw InvalidArgumentException("Cannot read the CA file " + file.string() + ": " + std::strerror(errno));
  const FileCloser closer(fd);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    throw InvalidArgumentException("Cannot read the CA file " + file.string() + ": it is not a regular file");
  }
  ERR_clear_error();
  Bio bio(BIO_new_fd(fd, BIO_NOCLOSE));
  if (!bio) throw InvalidArgumentException("Cannot read the CA file " + file.string() + ": " + drainOpenSslErrors());
  std::vector<X509Certificate> certificates;
  while (X509Certificate certificate{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
    certificates.push_back(std::move(certificate));
  }
  // The loop ends at the end of the file (no further PEM start line) or at a broken certificate.
  const unsigned long last = ERR_peek_last_error();
  if (last != 0 && !(ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE)) {
    throw InvalidArgumentException("The CA file " + file.string() + " holds a broken certificate: " +
                                   drainOpenSslErrors());
  }
  ERR_clear_error();
  if (certificates.empty()) throw InvalidArgumentException("The CA file " + file.string() + " holds no PEM certificate");
  return certificates;
}

std::shared_ptr<const Trust> buildTrust(const SystemTrust& system, std::optional<std::filesystem::path> extraCaFile) {
  std::vector<X509Certificate> extra;
  if (extraCaFile) extra = readCertificates(*extraCaFile);
  auto trust = std::make_shared<Trust>();
  trust->extraCaFile = std::move(extraCaFile);
  trust->store.reset(X509_STORE_new());
  if (!trust->store) throw IllegalStateException("Cannot create a certificate store: " + drainOpenSslErrors());
  // A missing system bundle leaves only the extra CA trusted, as libcurl would.
  if (!system.caFile.empty()) X509_STORE_load_file(trust->store.get(), system.caFile.c_str());
  if (!system.caPath.empty()) X509_STORE_load_path(trust->store.get(), system.caPath.c_str());
  ERR_clear_error();
  for (const auto& certificate : extra) {
    if (X509_STORE_add_cert(trust->store.get(), certificate.get()) != 1) {
      throw InvalidArgumentException("The CA file " + extraCaFile->string() + " cannot be trusted: " +
                                     drainOpenSslErrors());
    }
  }
  return trust;
}

// The connection, DNS and TLS-session caches of one trust setting.
struct Share {
  Share() : handle(curl_share_init()) {
    if (handle == nullptr) throw IllegalStateException(std::string("The HTTP library cannot create a share handle"));
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~Share() { curl_share_cleanup(handle); }
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;

  CURLSH* handle;
};

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct HeaderListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The sockets of the open connections by the addresses of both ends: a transfer learns which
// connection it got, new or reused, only by these addresses. Engine thread only.
class SocketRegistry {
 public:
  curl_socket_t find(const std::string& addresses) const {
    const auto found = byAddresses_.find(addresses);
    return found == byAddresses_.end() ? CURL_SOCKET_BAD : found->second;
  }
  void add(const std::string& addresses, curl_socket_t socket) {
    remove(socket);
    byAddresses_[addresses] = socket;
    addressesOf_[socket] = addresses;
  }
  void remove(curl_socket_t socket) noexcept {
    const auto found = addressesOf_.find(socket);
    if (found == addressesOf_.end()) return;
    byAddresses_.erase(found->second);
    addressesOf_.erase(found);
  }

 private:
  std::unordered_map<std::string, curl_socket_t> byAddresses_;
  std::unordered_map<curl_socket_t, std::string> addressesOf_;
};

// One request on its way. Created on the caller's thread; from submission on it is touched only
// on the engine thread.
struct Transfer {
  HttpEngine::TransferId id = 0;
  HttpRequest request;
  std::string origin;  // "scheme://host:port", lower case: the key of the per-host bound
  HttpEngine::Completion completion;
  std::unique_ptr<CURLU, UrlFree> url;
  std::unique_ptr<curl_slist, HeaderListFree> headerList;
  bool sendsBody = false;

  CURL* easy = nullptr;
  std::shared_ptr<Share> share;
  std::shared_ptr<const Trust> trust;
  HttpHeaderCollector responseHeaders;
  std::size_t headerBytes = 0;
  std::vector<std::uint8_t> body;
  bool tooLarge = false;
  bool headersTooLarge = false;
  int socketError = 0;  // errno of a socket that could not be made
  // The sockets this transfer opened, and the one its connection uses once known (-1 until then).
  std::vector<curl_socket_t> openedSockets;
  curl_socket_t socket = CURL_SOCKET_BAD;
  SocketRegistry* sockets = nullptr;
  bool connected = false;
  Clock::time_point started{};
  Clock::time_point lastActivity{};
  curl_off_t uploaded = 0;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  explicit Transfer(HttpRequest r) : request(std::move(r)) {}
};

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// One pass over the value (find_first_of with a set scans the set once per character).
bool isLineBreakOrNul(char c) { return c == '\r' || c == '\n' || c == '\0'; }

bool isToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar); }

void checkTimeout(const std::optional<std::chrono::milliseconds>& limit, const char* what) {
  if (limit && limit->count() <= 0) {
    throw InvalidArgumentException(std::string("The ") + what + " time limit must be positive");
  }
}

// libcurl callbacks; they run on the engine thread.

size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  transfer.lastActivity = Clock::now();
  // Trailer lines after a chunked body would otherwise be taken without end.
  if (length > kMaxHeaderBytes - transfer.headerBytes) {
    transfer.headersTooLarge = true;
    return 0;  // fails the transfer with CURLE_WRITE_ERROR
  }
  transfer.headerBytes += length;
  transfer.responseHeaders.addLine(std::string_view(data, length));
  return length;
}

size_t onBodyBytes(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  const std::size_t limit = transfer.request.maxResponseBodySize;
  transfer.lastActivity = Clock::now();
  if (length > limit || transfer.body.size() > limit - length) {
    transfer.tooLarge = true;
    return 0;  // fails the transfer with CURLE_WRITE_ERROR
  }
  if (transfer.body.empty()) {
    curl_off_t announced = -1;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0) {
      transfer.body.reserve(std::min(static_cast<std::size_t>(announced), limit));
    }
  }
  transfer.body.insert(transfer.body.end(), data, data + length);
  return length;
}

curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& transfer = *static_cast<Transfer*>(user);
  const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd < 0) {
    transfer.socketError = errno;
    return CURL_SOCKET_BAD;
  }
  try {
    transfer.openedSockets.push_back(fd);
  } catch (...) {
    ::close(fd);
    return CURL_SOCKET_BAD;
  }
  return fd;
}

// When bytes last arrived on `socket`, as the kernel saw them; nothing for a socket that is not TCP.
std::optional<Clock::time_point> lastReceived(curl_socket_t socket, Clock::time_point now) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (socket == CURL_SOCKET_BAD || ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
    return std::nullopt;
  }
  return now - std::chrono::milliseconds(info.tcpi_last_data_recv);
}

std::uint16_t localPort(curl_socket_t socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return 0;
}

int onConnected(void* user, char* primaryIp, char* localIp, int primaryPort, int localPortNumber) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.connected = true;
  transfer.lastActivity = Clock::now();
  transfer.socket = CURL_SOCKET_BAD;
  try {
    const std::string addresses = std::to_string(localPortNumber) + ' ' + localIp + ' ' + std::to_string(primaryPort) +
                                  ' ' + primaryIp;
    transfer.socket = transfer.sockets->find(addresses);
    if (transfer.socket == CURL_SOCKET_BAD) {
      // A new connection: one of the sockets this transfer opened.
      for (const curl_socket_t opened : transfer.openedSockets) {
        if (localPort(opened) == localPortNumber) {
          transfer.sockets->add(addresses, opened);
          transfer.socket = opened;
          break;
        }
      }
    }
  } catch (...) {
    // Out of memory: the inactivity limit then counts only what the callbacks see.
  }
  return CURL_PREREQFUNC_OK;
}

int onCloseSocket(void* registry, curl_socket_t socket) {
  static_cast<SocketRegistry*>(registry)->remove(socket);
  return ::close(socket);
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploadedNow) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (uploadedNow != transfer.uploaded) {
    transfer.uploaded = uploadedNow;
    transfer.lastActivity = Clock::now();
  }
  return 0;
}

CURLcode useTrust(CURL*, void* sslContext, void* user) {
  auto* context = static_cast<SSL_CTX*>(sslContext);
  SSL_CTX_set1_cert_store(context, static_cast<const Trust*>(user)->store.get());
  // A kept connection keeps its record buffers (about 34 KiB): libcurl asks OpenSSL to free them
  // whenever a connection is idle, which costs two large allocations per request and makes the
  // engine thread's heap shrink and grow again (page faults) on every request.
  SSL_CTX_clear_mode(context, SSL_MODE_RELEASE_BUFFERS);
  return CURLE_OK;
}

Kind kindOf(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      // No overall or low-speed limit is given to libcurl, so only the connection phase times out.
      return Kind::connectTimeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_FAIL_REWIND:
      return Kind::connection;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return Kind::tls;
    case CURLE_FILESIZE_EXCEEDED:
      return Kind::responseTooLarge;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
      return Kind::protocol;
    default:
      return Kind::other;
  }
}

std::exception_ptr transportError(Kind kind, std::string message) {
  return std::make_exception_ptr(HttpTransportError(kind, std::move(message)));
}

std::exception_ptr failureOf(const Transfer& transfer, CURLcode code) {
  if (transfer.headersTooLarge) {
    return transportError(Kind::responseTooLarge, "The answer's header and trailer fields are longer than the limit "
                                                  "of " + std::to_string(kMaxHeaderBytes) + " bytes");
  }
  if (transfer.socketError == EMFILE || transfer.socketError == ENFILE) {
    return transportError(Kind::connection, "Cannot open a connection: the process has no file descriptor left (" +
                                                std::string(std::strerror(transfer.socketError)) + ")");
  }
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    return transportError(Kind::responseTooLarge, "The answer body is longer than the limit of " +
                                                       std::to_string(transfer.request.maxResponseBodySize) + " bytes");
  }
  std::string message = curl_easy_strerror(code);
  if (transfer.errorBuffer[0] != '\0') {
    message += ": ";
    message += std::string_view(transfer.errorBuffer, strnlen(transfer.errorBuffer, sizeof transfer.errorBuffer));
  }
  return transportError(kindOf(code), std::move(message));
}

}  // namespace

struct HttpEngine::Impl {
  Impl() {
    dispatch::refuseInForkedChild();
    dispatch::initialiseProcessLibraries();
    systemTrust = net::systemTrust();
    trust = buildTrust(systemTrust, std::nullopt);
    multi = curl_multi_init();
    if (multi == nullptr) throw IllegalStateException(std::string("The HTTP library cannot create a multi handle"));
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kMaxCachedConnections);
    // The engine queues transfers beyond the bound itself (admit); libcurl's own bound only backs
    // it up (a transfer that libcurl queues counts its wait against its overall limit).
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kMaxConnectionsPerHost));
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) throw IllegalStateException(std::string("The HTTP engine cannot create its wake-up event"));
    const bool started = dispatch::startOwnedThread(
        "vornik-http", "the HTTP engine", [this] { run(); },
        [this] {
          bool sleeping = false;
          {
            const std::lock_guard lock(mutex);
            stopRequested = true;
            sleeping = needsWake();
          }
          if (sleeping) wakeEngine();
        });
    if (!started) {
      // The process is shutting down: the engine refuses work, as it does once stopped.
      const std::lock_guard lock(mutex);
      stopped = true;
    }
  }

  // Any thread.
  std::unique_ptr<Transfer> prepare(HttpRequest request);
  void submit(std::unique_ptr<Transfer> transfer) {
    // Checked before the lock: a forked child (shut down from its start) may have inherited it held.
    if (dispatch::isShuttingDown()) {
      throw IllegalStateException(
          std::string("The HTTP engine has stopped: the libraries were shut down, or this is a forked child process"));
    }
    bool sleeping = false;
    {
      const std::lock_guard lock(mutex);
      if (stopped || stopRequested) throw IllegalStateException(std::string("The HTTP engine has stopped"));
      arriving.push_back(std::move(transfer));
      sleeping = needsWake();
    }
    if (sleeping) wakeEngine();
  }
  void cancelTransfer(TransferId id) {
    if (dispatch::isShuttingDown()) return;  // the stop cancels what is open
    bool sleeping = false;
    {
      const std::lock_guard lock(mutex);
      if (stopped || stopRequested) return;
      cancelling.push_back(id);
      sleeping = needsWake();
    }
    if (sleeping) wakeEngine();
  }

  // The engine thread only.
  void run();
  bool takeInbox(std::vector<std::unique_ptr<Transfer>>& transfersIn, std::vector<TransferId>& cancelsIn);
  bool mayPoll();
  void stop();
  void admit(std::unique_ptr<Transfer> transfer);
  void begin(std::unique_ptr<Transfer> transfer);
  void startWaiting();
  void attach(Transfer& transfer);
  CURLcode configure(Transfer& transfer);
  void finish(TransferId id, std::exception_ptr error, HttpResponse response);
  void release(const std::string& origin);
  void onDone(CURL* easy, CURLcode code);
  void collectDone();
  void enforceTimeLimits(Clock::time_point now);
  int pollTimeoutMs(Clock::time_point now) const;
  CURL* acquireHandle();
  void recycleHandle(CURL* easy);

  SystemTrust systemTrust;
  CURLM* multi = nullptr;  // made before the engine thread starts, freed by it when it stops
  // An eventfd that curl_multi_poll watches besides the transfers' sockets; never closed, since a
  // thread may still wake the engine after it has stopped.
  int wakeFd = -1;
  std::atomic<TransferId> nextId{1};

  mutable std::mutex mutex;
  // Guarded by `mutex`: the trust setting, which any thread may change.
  std::shared_ptr<const Trust> trust;
  std::uint64_t trustGeneration = 0;
  // Guarded by `mutex`: work handed to the engine thread, and whether it must be woken for it.
  std::vector<std::unique_ptr<Transfer>> arriving;
  std::vector<TransferId> cancelling;
  bool asleep = false;        // the engine thread is in (or about to enter) curl_multi_poll
  bool woken = false;         // a wake-up has been sent since it went to sleep
  bool stopRequested = false;
  bool stopped = false;       // the engine thread has ended (or never started)

  // Under `mutex`: true when the engine thread sleeps and nobody has woken it yet; a busy one
  // finds the work before it sleeps again. The caller wakes it after unlocking, so that the woken
  // thread does not at once wait for the lock.
  bool needsWake() {
    if (!asleep || woken) return false;
    woken = true;
    return true;
  }
  void wakeEngine() const {
    const std::uint64_t one = 1;
    // Fails only when the counter is full, which wakes the engine as well.
    [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
  }

  // The engine thread only.
  std::unordered_map<TransferId, std::unique_ptr<Transfer>> transfers;  // handed to libcurl
  // Transfers to one origin: how many libcurl runs, and those waiting for one of them to end.
  struct Origin {
    std::size_t running = 0;
    std::deque<TransferId> waiting;  // may still hold transfers that were cancelled meanwhile
  };
  std::unordered_map<std::string, Origin> origins;
  std::unordered_map<TransferId, std::unique_ptr<Transfer>> queued;
  std::vector<std::string> freedOrigins;  // origins with a free place and transfers waiting
  SocketRegistry sockets;
  Clock::time_point limitsDue = Clock::time_point::max();  // the nearest overall or inactivity deadline
  std::vector<CURL*> idleHandles;
  std::shared_ptr<Share> share;
  std::uint64_t shareGeneration = ~std::uint64_t{0};
};

std::unique_ptr<Transfer> HttpEngine::Impl::prepare(HttpRequest request) {
  if (!isToken(request.method)) throw InvalidArgumentException("The HTTP method is not a token");
  checkTimeout(request.timeouts.request, "request");
  checkTimeout(request.timeouts.connect, "connect");
  checkTimeout(request.timeouts.socket, "socket");
  const bool isHead = request.method == "HEAD";
  if (isHead && !request.body.empty()) throw InvalidArgumentException("A HEAD request cannot carry a body");

  auto transfer = std::make_unique<Transfer>(std::move(request));
  const HttpRequest& r = transfer->request;

  transfer->url.reset(curl_url());
  if (!transfer->url) throw HttpTransportError(Kind::other, "The HTTP library cannot hold a URL");
  if (curl_url_set(transfer->url.get(), CURLUPART_URL, r.url.c_str(), 0) != CURLUE_OK) {
    throw InvalidArgumentException("The request URL is not a valid absolute URL");
  }
  char* scheme = nullptr;
  const bool httpScheme = curl_url_get(transfer->url.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                          (std::strcmp(scheme, "https") == 0 || std::strcmp(scheme, "http") == 0);
  if (httpScheme) transfer->origin = scheme;
  curl_free(scheme);
  if (!httpScheme) throw InvalidArgumentException("The request URL is neither http nor https");
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_get(transfer->url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(transfer->url.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    transfer->origin.append("://").append(host).append(":").append(port);
  }
  curl_free(host);
  curl_free(port);
  std::transform(transfer->origin.begin(), transfer->origin.end(), transfer->origin.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

  transfer->sendsBody = !isHead && (!r.body.empty() || r.method == "POST" || r.method == "PUT" || r.method == "PATCH");
  curl_slist* list = nullptr;
  const auto append = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) throw std::bad_alloc();  // the list is freed below
    list = grown;
  };
  try {
    for (const auto& field : r.headers) {
      if (!isToken(field.name)) throw InvalidArgumentException("A header name is not a token");
      if (std::any_of(field.value.begin(), field.value.end(), isLineBreakOrNul)) {
        throw InvalidArgumentException("The value of header " + field.name + " holds CR, LF or NUL");
      }
      // The engine frames the body itself.
      if (equalsIgnoringCase(field.name, "Content-Length") || equalsIgnoringCase(field.name, "Transfer-Encoding")) {
        continue;
      }
      // libcurl's form for a field with an empty value is "Name;".
      append(field.value.empty() ? field.name + ";" : field.name + ": " + field.value);
    }
    // No form content type of libcurl's own, and no "Expect: 100-continue" round trip.
    if (transfer->sendsBody && !r.headers.contains("Content-Type")) append("Content-Type:");
    append("Expect:");
  } catch (...) {
    curl_slist_free_all(list);
    throw;
  }
  transfer->headerList.reset(list);
  transfer->id = nextId.fetch_add(1, std::memory_order_relaxed);
  return transfer;
}

// The engine thread: libcurl's own loop. Each turn starts the transfers handed over, ends the
// cancelled ones, lets libcurl move every transfer, hands over those that ended and enforces the
// time limits; then it sleeps in curl_multi_poll until a socket is ready, libcurl's next timeout or
// a limit is due, or another thread hands over work (through the wake-up event).
void HttpEngine::Impl::run() {
  std::vector<std::unique_ptr<Transfer>> starting;
  std::vector<TransferId> ending;
  while (takeInbox(starting, ending)) {
    try {
      for (auto& transfer : starting) {
        if (transfer) admit(std::move(transfer));
      }
      starting.clear();
      for (const TransferId id : ending) finish(id, std::make_exception_ptr(CancellationException()), HttpResponse());
      ending.clear();
      startWaiting();
      int running = 0;
      curl_multi_perform(multi, &running);
      collectDone();
      const auto now = Clock::now();
      if (now >= limitsDue) enforceTimeLimits(now);
      // Transfers started here are due at once in libcurl: the poll below does not sleep.
      startWaiting();
      if (mayPoll()) {
        curl_waitfd wakeUp{wakeFd, CURL_WAIT_POLLIN, 0};
        curl_multi_poll(multi, &wakeUp, 1, pollTimeoutMs(now), nullptr);
        if (wakeUp.revents != 0) {
          std::uint64_t count = 0;
          [[maybe_unused]] const auto read = ::read(wakeFd, &count, sizeof count);
        }
      }
    } catch (...) {
      // Memory ran out mid-turn; the transfers go on and the next turn tries again.
      reportDroppedFailure("a turn of the HTTP engine", std::current_exception());
    }
  }
  stop();
}

// Swaps the work handed over into the (empty) vectors: no allocation once both have grown.
bool HttpEngine::Impl::takeInbox(std::vector<std::unique_ptr<Transfer>>& transfersIn,
                                 std::vector<TransferId>& cancelsIn) {
  const std::lock_guard lock(mutex);
  asleep = false;
  if (stopRequested) return false;
  transfersIn.swap(arriving);
  cancelsIn.swap(cancelling);
  return true;
}

// False when work arrived during the turn: the next turn takes it without sleeping.
bool HttpEngine::Impl::mayPoll() {
  const std::lock_guard lock(mutex);
  if (!arriving.empty() || !cancelling.empty() || stopRequested) return false;
  asleep = true;
  woken = false;
  return true;
}

// libcurl caps the wait by its own next timeout; this caps it by the nearest time limit.
int HttpEngine::Impl::pollTimeoutMs(Clock::time_point now) const {
  constexpr auto kLongest = std::chrono::milliseconds(10000);
  if (limitsDue == Clock::time_point::max() || limitsDue - now >= kLongest) return static_cast<int>(kLongest.count());
  if (limitsDue <= now) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(limitsDue - now).count());
}

// The loop has ended: every transfer still open, and every one handed over meanwhile, ends with
// CancellationException; libcurl's handles are freed while this thread still runs.
void HttpEngine::Impl::stop() {
  std::vector<std::unique_ptr<Transfer>> left;
  {
    const std::lock_guard lock(mutex);
    stopped = true;
    left.swap(arriving);
    cancelling.clear();
  }
  const auto cancelled = [] { return std::make_exception_ptr(CancellationException()); };
  for (auto& transfer : left) {
    if (!transfer) continue;
    auto completion = std::move(transfer->completion);
    transfer.reset();
    try {
      completion(cancelled(), HttpResponse());
    } catch (...) {
    }
  }
  std::vector<TransferId> open;
  open.reserve(transfers.size() + queued.size());
  for (const auto& entry : queued) open.push_back(entry.first);
  for (const auto& entry : transfers) open.push_back(entry.first);
  for (const TransferId id : open) finish(id, cancelled(), HttpResponse());
  for (CURL* easy : idleHandles) curl_easy_cleanup(easy);
  idleHandles.clear();
  curl_multi_cleanup(multi);  // closes the kept connections
  multi = nullptr;
  share.reset();
}

void HttpEngine::Impl::collectDone() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE) {
      // The message dies with the handle's removal: copy it out first.
      CURL* easy = message->easy_handle;
      const CURLcode code = message->data.result;
      onDone(easy, code);
    }
  }
}

// Hands the transfer to libcurl when fewer than the bound of its origin's transfers run there;
// otherwise it waits, and its time limits begin only once it is handed over.
void HttpEngine::Impl::admit(std::unique_ptr<Transfer> transfer) {
  Origin& origin = origins[transfer->origin];
  if (origin.running < kMaxConnectionsPerHost && origin.waiting.empty()) {
    ++origin.running;
    begin(std::move(transfer));
    return;
  }
  const TransferId id = transfer->id;
  origin.waiting.push_back(id);
  queued.emplace(id, std::move(transfer));
}

void HttpEngine::Impl::startWaiting() {
  // begin() may end a transfer at once, which frees its place again (the list grows meanwhile) and
  // may drop its origin's entry: the entry is looked up again after each.
  for (std::size_t i = 0; i < freedOrigins.size(); ++i) {
    const std::string key = freedOrigins[i];
    for (;;) {
      const auto found = origins.find(key);
      if (found == origins.end()) break;
      Origin& origin = found->second;
      if (origin.running >= kMaxConnectionsPerHost || origin.waiting.empty()) {
        if (origin.running == 0 && origin.waiting.empty()) origins.erase(found);
        break;
      }
      const TransferId id = origin.waiting.front();
      origin.waiting.pop_front();
      auto waiting = queued.find(id);
      if (waiting == queued.end()) continue;  // cancelled while waiting
      std::unique_ptr<Transfer> transfer = std::move(waiting->second);
      queued.erase(waiting);
      ++origin.running;
      begin(std::move(transfer));
    }
  }
  freedOrigins.clear();
}

void HttpEngine::Impl::begin(std::unique_ptr<Transfer> transfer) {
  try {
    attach(*transfer);
  } catch (...) {
    // No handle or share: tell the caller instead of losing the transfer.
    release(transfer->origin);
    auto completion = std::move(transfer->completion);
    transfer.reset();
    try {
      completion(std::current_exception(), HttpResponse());
    } catch (...) {
    }
    return;
  }
  const TransferId id = transfer->id;
  Transfer& placed = *transfers.emplace(id, std::move(transfer)).first->second;
  CURLcode code = configure(placed);
  if (code == CURLE_OK && curl_multi_add_handle(multi, placed.easy) != CURLM_OK) code = CURLE_FAILED_INIT;
  if (code != CURLE_OK) {
    finish(id, failureOf(placed, code), HttpResponse());
    return;
  }
  const HttpTimeouts& limits = placed.request.timeouts;
  if (limits.request) limitsDue = std::min(limitsDue, placed.started + *limits.request);
  if (limits.socket) limitsDue = std::min(limitsDue, placed.started + *limits.socket);
}

void HttpEngine::Impl::attach(Transfer& transfer) {
  {
    std::lock_guard lock(mutex);
    transfer.trust = trust;
    if (shareGeneration != trustGeneration) {
      share.reset();
      share = std::make_shared<Share>();
      shareGeneration = trustGeneration;
    }
  }
  transfer.share = share;
  transfer.sockets = &sockets;
  transfer.easy = acquireHandle();
  transfer.started = transfer.lastActivity = Clock::now();
}

CURLcode HttpEngine::Impl::configure(Transfer& t) {
  CURL* easy = t.easy;
  CURLcode code = CURLE_OK;
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_PRIVATE, static_cast<void*>(&t));
  set(CURLOPT_ERRORBUFFER, t.errorBuffer);
  set(CURLOPT_CURLU, t.url.get());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_SHARE, t.share->handle);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // Every connection gets the prepared store (libcurl loads none of its own and caches none: its
  // store cache would outlive a change of the setting).
  set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
  set(CURLOPT_SSL_CTX_FUNCTION, &useTrust);
  set(CURLOPT_SSL_CTX_DATA, const_cast<void*>(static_cast<const void*>(t.trust.get())));
  set(CURLOPT_HEADERFUNCTION, &onHeaderLine);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&t));
  set(CURLOPT_WRITEFUNCTION, &onBodyBytes);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
  set(CURLOPT_PREREQFUNCTION, &onConnected);
  set(CURLOPT_PREREQDATA, static_cast<void*>(&t));
  set(CURLOPT_OPENSOCKETFUNCTION, &onOpenSocket);
  set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(&t));
  // A connection outlives the transfer that opened it: its close reaches the engine's registry.
  set(CURLOPT_CLOSESOCKETFUNCTION, &onCloseSocket);
  set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(&sockets));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &onProgress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(&t));
  set(CURLOPT_MAXFILESIZE_LARGE,
      static_cast<curl_off_t>(std::min<std::size_t>(t.request.maxResponseBodySize, static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max()))));
  if (t.request.timeouts.connect) set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.request.timeouts.connect->count()));

  const std::string& method = t.request.method;
  if (method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (t.sendsBody) {
    static const char kEmpty[] = "";
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
    set(CURLOPT_POSTFIELDS, t.request.body.empty() ? kEmpty : reinterpret_cast<const char*>(t.request.body.data()));
    if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  set(CURLOPT_HTTPHEADER, t.headerList.get());
  return code;
}

void HttpEngine::Impl::onDone(CURL* easy, CURLcode code) {
  void* user = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, &user);
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer == nullptr) return;
  if (code != CURLE_OK) {
    finish(transfer->id, failureOf(*transfer, code), HttpResponse());
    return;
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  HttpResponse response(static_cast<int>(status), transfer->responseHeaders.take(),
                        std::move(transfer->body));
  finish(transfer->id, nullptr, std::move(response));
}

void HttpEngine::Impl::finish(TransferId id, std::exception_ptr error, HttpResponse response) {
  std::unique_ptr<Transfer> transfer;
  if (auto found = transfers.find(id); found != transfers.end()) {
    transfer = std::move(found->second);
    transfers.erase(found);
    curl_multi_remove_handle(multi, transfer->easy);  // closes the connection of an unfinished transfer
    recycleHandle(transfer->easy);
    transfer->easy = nullptr;
    release(transfer->origin);
  } else if (auto waiting = queued.find(id); waiting != queued.end()) {
    transfer = std::move(waiting->second);
    queued.erase(waiting);
  } else {
    return;
  }
  HttpEngine::Completion completion = std::move(transfer->completion);
  transfer.reset();
  try {
    completion(std::move(error), std::move(response));
  } catch (...) {
    // A completion must not throw; there is nobody to tell.
  }
}

// A transfer of `origin` that libcurl ran has ended: a waiting one may take its place.
void HttpEngine::Impl::release(const std::string& origin) {
  const auto found = origins.find(origin);
  if (found == origins.end()) return;
  if (found->second.running > 0) --found->second.running;
  if (!found->second.waiting.empty()) {
    freedOrigins.push_back(origin);
  } else if (found->second.running == 0) {
    origins.erase(found);
  }
}

// Ends transfers past their overall or inactivity limit and finds the nearest deadline left.
// Activity only moves deadlines later, so a deadline is never found too late.
void HttpEngine::Impl::enforceTimeLimits(Clock::time_point now) {
  auto nearest = Clock::time_point::max();
  std::vector<std::pair<TransferId, std::exception_ptr>> expired;
  for (const auto& [id, transfer] : transfers) {
    const HttpTimeouts& limits = transfer->request.timeouts;
    if (limits.request) {
      const auto deadline = transfer->started + *limits.request;
      if (now >= deadline) {
        expired.emplace_back(id, transportError(Kind::requestTimeout, "The exchange did not complete within " +
                                                                          std::to_string(limits.request->count()) + " ms"));
        continue;
      }
      nearest = std::min(nearest, deadline);
    }
    if (limits.socket) {
      // Before the connection is up only the connect limit applies; look again a period later.
      if (transfer->connected && now >= transfer->lastActivity + *limits.socket) {
        // Bytes of a line that has not ended yet reach no callback; the kernel saw them arrive.
        if (const auto received = lastReceived(transfer->socket, now)) {
          transfer->lastActivity = std::max(transfer->lastActivity, *received);
        }
      }
      const auto deadline = (transfer->connected ? transfer->lastActivity : now) + *limits.socket;
      if (transfer->connected && now >= deadline) {
        expired.emplace_back(id, transportError(Kind::socketTimeout, "No data moved for " +
                                                                         std::to_string(limits.socket->count()) + " ms"));
        continue;
      }
      nearest = std::min(nearest, deadline);
    }
  }
  limitsDue = nearest;
  for (auto& [id, error] : expired) finish(id, std::move(error), HttpResponse());
}

CURL* HttpEngine::Impl::acquireHandle() {
  if (!idleHandles.empty()) {
    CURL* easy = idleHandles.back();
    idleHandles.pop_back();
    return easy;
  }
  CURL* easy = curl_easy_init();
  if (easy == nullptr) throw HttpTransportError(Kind::other, "The HTTP library cannot create a transfer");
  return easy;
}

void HttpEngine::Impl::recycleHandle(CURL* easy) {
  // Detached from the share so that the caches of an outdated trust setting can be freed.
  curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
  curl_easy_reset(easy);
  if (idleHandles.size() < kMaxIdleHandles) {
    idleHandles.push_back(easy);
  } else {
    curl_easy_cleanup(easy);
  }
}

HttpEngine::HttpEngine() : impl_(new Impl()) {}

HttpEngine::~HttpEngine() = default;  // never runs: the engine lives for the whole process

HttpEngine& HttpEngine::shared() {
  // Before the static: a parent's thread may have been making the engine at the fork.
  dispatch::refuseInForkedChild();
  static HttpEngine* const engine = new HttpEngine();
  return *engine;
}

HttpEngine::TransferId HttpEngine::start(HttpRequest request, Completion completion) {
  dispatch::refuseInForkedChild();
  if (!completion) throw InvalidArgumentException("The completion of an HTTP transfer is empty");
  auto transfer = impl_->prepare(std::move(request));
  transfer->completion = std::move(completion);
  const TransferId id = transfer->id;
  impl_->submit(std::move(transfer));
  return id;
}

void HttpEngine::cancel(TransferId id) {
  if (dispatch::isForkedChild()) return;
  impl_->cancelTransfer(id);
}

asio::awaitable<HttpResponse> HttpEngine::send(HttpRequest request) {
  dispatch::refuseInForkedChild();
  std::unique_ptr<Transfer> transfer = impl_->prepare(std::move(request));
  Impl* impl = impl_;
  // Named first: g++ 12 destroys a lambda temporary inside a co_await expression twice.
  auto start = [impl, &transfer](async::CancellableWait<HttpResponse>::Completion done) -> std::function<void()> {
    const TransferId id = transfer->id;
    transfer->completion = [done](std::exception_ptr error, HttpResponse response) {
      if (error) {
        done.fail(std::move(error));
      } else {
        done.resume(std::move(response));
      }
    };
    impl->submit(std::move(transfer));
    return [impl, id] { impl->cancelTransfer(id); };
  };
  co_return co_await async::CancellableWait<HttpResponse>::wait(std::move(start));
}

void HttpEngine::setExtraCaFile(std::optional<std::filesystem::path> file) {
  dispatch::refuseInForkedChild();
  std::shared_ptr<const Trust> built = buildTrust(impl_->systemTrust, std::move(file));
  std::lock_guard lock(impl_->mutex);
  impl_->trust = std::move(built);
  ++impl_->trustGeneration;
}

std::optional<std::filesystem::path> HttpEngine::extraCaFile() const {
  dispatch::refuseInForkedChild();
  std::lock_guard lock(impl_->mutex);
  return impl_->trust->extraCaFile;
}

}  // namespace vornik::platform::net
