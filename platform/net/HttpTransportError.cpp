/*
 * Implements the transport error. Its kind is stored beside the Throwable message, isTimeout
 * groups the three timeout kinds, and name() turns a kind into the spelling of its enumerator.
 */
#include "vornik/platform/net/HttpTransportError.h"

#include <utility>

namespace vornik::platform::net {

HttpTransportError::HttpTransportError(Kind kind, std::string message)
    : Throwable(std::move(message)), kind_(kind) {}

bool HttpTransportError::isTimeout() const {
  return kind_ == Kind::connectTimeout || kind_ == Kind::requestTimeout || kind_ == Kind::socketTimeout;
}

std::string HttpTransportError::qualifiedName() const { return "vornik.platform.net.HttpTransportError"; }

std::string_view name(HttpTransportError::Kind kind) {
  using Kind = HttpTransportError::Kind;
  switch (kind) {
    case Kind::connectTimeout: return "connectTimeout";
    case Kind::requestTimeout: return "requestTimeout";
    case Kind::socketTimeout: return "socketTimeout";
    case Kind::connection: return "connection";
    case Kind::tls: return "tls";
    case Kind::responseTooLarge: return "responseTooLarge";
    case Kind::protocol: return "protocol";
    case Kind::other: return "other";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer, which then
  // reads as "other".
  return "other";
}

}  // namespace vornik::platform::net
