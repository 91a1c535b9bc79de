// The failure that a client expecting success raises for an answer of status 300 or more.
#pragma once

#include <exception>
#include <string>

#include "vornik/shared/Export.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/net/HttpResponse.h"

namespace vornik::sdk::networking {

/// Carries the answer; subclasses tell the status class apart. Immutable.
class VORNIK_SDK_EXPORT ResponseException : public platform::Throwable {
 public:
  /// `method` and `url` are those of the request; they only go into the message.
  ResponseException(platform::net::HttpResponse response, const std::string& method, const std::string& url);
  ~ResponseException() override;

  const platform::net::HttpResponse& response() const { return response_; }
  std::string qualifiedName() const override;
  /// A copy of this exception, of its own dynamic type, ready to be raised again (for a
  /// middleware whose onError hands the exception back).
  virtual std::exception_ptr toExceptionPtr() const;

 private:
  platform::net::HttpResponse response_;
};

/// Status 300 to 399.
class VORNIK_SDK_EXPORT RedirectResponseException final : public ResponseException {
 public:
  using ResponseException::ResponseException;
  std::string qualifiedName() const override;
  std::exception_ptr toExceptionPtr() const override;
};

/// Status 400 to 499.
class VORNIK_SDK_EXPORT ClientRequestException final : public ResponseException {
 public:
  using ResponseException::ResponseException;
  std::string qualifiedName() const override;
  std::exception_ptr toExceptionPtr() const override;
};

/// Status 500 to 599.
class VORNIK_SDK_EXPORT ServerResponseException final : public ResponseException {
 public:
  using ResponseException::ResponseException;
  std::string qualifiedName() const override;
  std::exception_ptr toExceptionPtr() const override;
};

/// Raises the exception that matches `response`'s status (300 and above).
[[noreturn]] VORNIK_SDK_EXPORT void throwResponseException(platform::net::HttpResponse response,
                                                           const std::string& method, const std::string& url);

}  // namespace vornik::sdk::networking
