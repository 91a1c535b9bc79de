/*
 * Builds the failures raised for unwanted statuses and picks one by status class: 300–399, 400–499
 * and 500–599 each get a subclass, and anything above goes to the base class. Each subclass
 * overrides qualifiedName and toExceptionPtr so that a captured copy keeps its own dynamic type.
 */
#include "vornik/shared/common/networking/ResponseException.h"

#include <utility>

namespace vornik::sdk::networking {

// The message reads, for example, "Unexpected status 404 for GET " followed by the URL; the
// response itself is kept for callers.
ResponseException::ResponseException(platform::net::HttpResponse response, const std::string& method,
                                     const std::string& url)
    : Throwable("Unexpected status " + std::to_string(response.status) + " for " + method + " " + url),
      response_(std::move(response)) {}

ResponseException::~ResponseException() = default;

std::string ResponseException::qualifiedName() const { return "com.vornik.sdk.networking.ResponseException"; }

// make_exception_ptr copies by static type, so each class needs its own copy of this one-liner to
// keep its dynamic type.
std::exception_ptr ResponseException::toExceptionPtr() const { return std::make_exception_ptr(*this); }
std::exception_ptr RedirectResponseException::toExceptionPtr() const { return std::make_exception_ptr(*this); }
std::exception_ptr ClientRequestException::toExceptionPtr() const { return std::make_exception_ptr(*this); }
std::exception_ptr ServerResponseException::toExceptionPtr() const { return std::make_exception_ptr(*this); }

std::string RedirectResponseException::qualifiedName() const {
  return "com.vornik.sdk.networking.RedirectResponseException";
}

std::string ClientRequestException::qualifiedName() const {
  return "com.vornik.sdk.networking.ClientRequestException";
}

std::string ServerResponseException::qualifiedName() const {
  return "com.vornik.sdk.networking.ServerResponseException";
}

void throwResponseException(platform::net::HttpResponse response, const std::string& method, const std::string& url) {
  const int status = response.status;
  // Relies on the checks running in this order; execute calls this only for a status of 300 or
  // more.
  if (status < 400) throw RedirectResponseException(std::move(response), method, url);
  if (status < 500) throw ClientRequestException(std::move(response), method, url);
  if (status < 600) throw ServerResponseException(std::move(response), method, url);
  // Statuses of 600 and above fall through to the base class.
  throw ResponseException(std::move(response), method, url);
}

}  // namespace vornik::sdk::networking
