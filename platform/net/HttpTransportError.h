// The failure of an HTTP exchange that produced no answer.
#pragma once

#include <string>
#include <string_view>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform::net {

/// Raised by the HTTP engine when an exchange ends without a complete answer. An answer of any
/// status is not a transport failure.
class VORNIK_PLATFORM_EXPORT HttpTransportError : public Throwable {
 public:
  enum class Kind {
    /// The connection phase (name resolution, TCP, TLS handshake) passed its time limit.
    connectTimeout,
    /// The whole exchange passed its time limit.
    requestTimeout,
    /// No byte moved for longer than the socket time limit.
    socketTimeout,
    /// The host could not be resolved or reached, or the connection was closed or reset early.
    connection,
    /// The TLS handshake failed: untrusted certificate, wrong host name, protocol failure.
    tls,
    /// The answer body passed the request's size cap, or its header and trailer fields passed the
    /// engine's cap.
    responseTooLarge,
    /// The server's answer was not valid HTTP.
    protocol,
    /// Anything else (out of memory, an internal failure of the transfer library).
    other,
  };

  /// `message` says what happened, in words meant for a log; it carries no URL.
  HttpTransportError(Kind kind, std::string message);

  Kind kind() const { return kind_; }
  /// True for the three timeout kinds.
  bool isTimeout() const;
  std::string qualifiedName() const override;

 private:
  Kind kind_;
};

/// The kind's name as written in the enumeration ("connectTimeout", ...).
VORNIK_PLATFORM_EXPORT std::string_view name(HttpTransportError::Kind kind);

}  // namespace vornik::platform::net
