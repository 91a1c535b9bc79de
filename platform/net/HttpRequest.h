// What the HTTP engine sends: method, URL, header fields, body and the limits of the exchange.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/net/HttpHeaders.h"

namespace vornik::platform::net {

/// Time limits of one exchange. An empty limit means none of that kind (the connection phase
/// then still ends after libcurl's own 300 s).
struct VORNIK_PLATFORM_EXPORT HttpTimeouts {
  HttpTimeouts() = default;
  HttpTimeouts(std::optional<std::chrono::milliseconds> request, std::optional<std::chrono::milliseconds> connect,
               std::optional<std::chrono::milliseconds> socket)
      : request(request), connect(connect), socket(socket) {}

  /// The whole exchange, from the start of the transfer to the last byte of the answer. A transfer
  /// that waits for its turn at a busy origin (HttpEngine::kMaxConnectionsPerHost) starts after it.
  std::optional<std::chrono::milliseconds> request;
  /// Name resolution, TCP connection and TLS handshake.
  std::optional<std::chrono::milliseconds> connect;
  /// The longest pause without a byte received or sent, once the connection is up.
  std::optional<std::chrono::milliseconds> socket;

  friend bool operator==(const HttpTimeouts&, const HttpTimeouts&) = default;
};

/// One HTTP request. A plain value: copy it to send it again. It has constructors (it is not an
/// aggregate) so that temporaries of it are safe inside `co_await` expressions.
struct VORNIK_PLATFORM_EXPORT HttpRequest {
  /// Default cap on the size of an answer body: 16 MiB.
  static constexpr std::size_t kDefaultMaxResponseBodySize = std::size_t{16} * 1024 * 1024;

  HttpRequest(std::string method, std::string url, HttpHeaders headers = {}, std::vector<std::uint8_t> body = {});

  /// Replaces the body with the bytes of `text`.
  void setBodyText(std::string_view text);
  /// The body's bytes seen as text (not checked for UTF-8).
  std::string_view bodyText() const;

  /// An HTTP token such as "GET" or "POST"; sent as given.
  std::string method;
  /// Absolute "http" or "https" URL.
  std::string url;
  /// Sent in this order. The engine frames the body itself: "Content-Length" and
  /// "Transfer-Encoding" given here are not sent.
  HttpHeaders headers;
  /// Sent when not empty, and always (possibly empty) for POST, PUT and PATCH.
  std::vector<std::uint8_t> body;
  HttpTimeouts timeouts;
  /// An answer body longer than this fails the exchange with HttpTransportError::Kind::responseTooLarge.
  std::size_t maxResponseBodySize = kDefaultMaxResponseBodySize;

  friend bool operator==(const HttpRequest&, const HttpRequest&) = default;
};

}  // namespace vornik::platform::net
