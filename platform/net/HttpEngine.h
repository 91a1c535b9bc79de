// The process-wide HTTP engine: libcurl's multi interface driven by one thread of its own.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>

#include <asio/awaitable.hpp>

#include "vornik/platform/Export.h"
#include "vornik/platform/net/HttpRequest.h"
#include "vornik/platform/net/HttpResponse.h"
#include "vornik/platform/net/HttpTransportError.h"

namespace vornik::platform::net {

/// Sends HTTP requests for every client in the process. One engine thread, owned by the runtime
/// (dispatch::startOwnedThread, started on first use), drives every transfer through one libcurl
/// multi handle, so any number of requests may be in flight without a thread each; a request
/// crosses to that thread once and its outcome comes back once. At most kMaxConnectionsPerHost
/// transfers run at once to one origin (scheme, host and port), each on a connection of its own;
/// the others wait, in the order they were started, and their time limits begin when they run.
/// Connections (up to 256 kept open between transfers), DNS answers and TLS sessions are shared
/// and reused between requests. The header and trailer fields of one answer may hold
/// kMaxResponseHeaderSize bytes together, body sizes are capped per request. TLS
/// peer and host name verification are always on. Redirects are not followed and content encodings are
/// not requested: the answer is handed over as the server sent it. On the wire the engine adds
/// "Host", "Content-Length" for a body and "Accept: */*" when the request has no "Accept"; it
/// sends no "Expect" and no content type of its own. Proxies named by the environment
/// (https_proxy, no_proxy, ...) are used as libcurl reads them.
///
/// All members may be called from any thread.
class VORNIK_PLATFORM_EXPORT HttpEngine {
 public:
  /// Transfers (and so connections) that run at once to one origin; those beyond it wait, so that a
  /// burst of calls cannot take every file descriptor of the process.
  static constexpr std::size_t kMaxConnectionsPerHost = 6;
  /// Bytes of header and trailer lines of one answer, together (libcurl applies the same to the
  /// header block alone); more fails the transfer with HttpTransportError::Kind::responseTooLarge.
  static constexpr std::size_t kMaxResponseHeaderSize = 300 * 1024;
  using TransferId = std::uint64_t;
  /// Receives the outcome of a transfer exactly once, on the engine thread: either a null error
  /// and the answer, or an error (HttpTransportError, CancellationException, std::bad_alloc when
  /// memory ran out) and an empty answer. It must return quickly, must not block (every transfer
  /// waits meanwhile) and must not throw (a thrown exception is dropped).
  using Completion = std::function<void(std::exception_ptr error, HttpResponse response)>;

  /// The engine, created on first use and never destroyed. In a forked child
  /// (dispatch/ThreadOwner.h) this raises IllegalStateException, as every member does but cancel(),
  /// which does nothing there.
  static HttpEngine& shared();

  HttpEngine(const HttpEngine&) = delete;
  HttpEngine& operator=(const HttpEngine&) = delete;

  /// Sends `request` and yields the answer, whatever its status. The awaiting coroutine resumes
  /// on its own executor.
  /// Raises InvalidArgumentException and IllegalStateException as start() does,
  /// HttpTransportError when no complete answer arrived, and CancellationException at once when
  /// the awaiting coroutine gets a terminal (or partial) cancellation; the transfer is then
  /// abandoned and its connection closed. Cancellation must be emitted on the coroutine's
  /// executor, as for every asio operation.
  asio::awaitable<HttpResponse> send(HttpRequest request);

  /// Starts `request` and answers its id; `completion` receives the outcome on the engine thread.
  /// Raises InvalidArgumentException, before anything is sent and without calling `completion`,
  /// when the URL is not an absolute http or https URL, the method is not an HTTP token, a header
  /// name is not a token, a header value holds CR, LF or NUL, or a HEAD request has a body; and
  /// IllegalStateException once dispatch::shutdown() has begun, and in a forked child (transfers
  /// still open at the stop end with CancellationException).
  TransferId start(HttpRequest request, Completion completion);

  /// Abandons the transfer: its completion receives CancellationException, unless the transfer
  /// has already ended. An unknown or finished id is ignored.
  void cancel(TransferId id);

  /// Trusts the certificates of the PEM file `file` in addition to the system's trust store, for
  /// every connection opened from now on; no file means the system's store alone. Connections and
  /// TLS sessions made under the previous setting are not reused. The file is read at once.
  /// Raises InvalidArgumentException when the file cannot be read, is not a regular file (a FIFO
  /// is refused without waiting for a writer) or holds no certificate; the setting is then
  /// unchanged.
  void setExtraCaFile(std::optional<std::filesystem::path> file);
  /// The file given to setExtraCaFile, if any.
  std::optional<std::filesystem::path> extraCaFile() const;

 private:
  struct Impl;
  HttpEngine();
  ~HttpEngine();

  Impl* impl_;
};

}  // namespace vornik::platform::net
