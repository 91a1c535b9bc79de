// The SDK's error family: every failure the core raises on its own account.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vornik/shared/Export.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::sdk::data {

/// A named detail of an error: (name, value).
using ErrorDetail = std::pair<std::string, std::string>;

/// Base of the family. Members derive `message()`, `cause()` and `additionalErrorDetails()` from
/// their own fields; `richErrorDescription()` renders all three in a box. Immutable once built, so
/// safe to read from any thread.
class VORNIK_SDK_EXPORT VornikError : public platform::Throwable {
 public:
  VornikError() = default;
  ~VornikError() override;

  /// Named details, in order; empty in the base.
  virtual std::vector<ErrorDetail> additionalErrorDetails() const;

  /// The boxed description: borders 84 characters wide, the type's simple name as title, then the
  /// message, the cause's text form and one line per detail. No line feed at the end.
  std::string richErrorDescription() const;

  std::string qualifiedName() const override;

 protected:
  VornikError(std::optional<std::string> message, std::exception_ptr cause);
};

/// The authentication API's error body, raised as an error. `message()` and `cause()` stay absent:
/// the server's message is `errorMessage()`.
class VORNIK_SDK_EXPORT VornikAPIError final : public VornikError {
 public:
  /// Details default to the four text fields: error type, request id, error message, error URL.
  VornikAPIError(std::int32_t statusCode, std::string requestId, std::string errorMessage,
                 std::string errorType, std::string errorUrl);
  VornikAPIError(std::int32_t statusCode, std::string requestId, std::string errorMessage,
                 std::string errorType, std::string errorUrl, std::vector<ErrorDetail> additionalErrorDetails);

  std::int32_t statusCode() const { return statusCode_; }
  const std::string& requestId() const { return requestId_; }
  const std::string& errorMessage() const { return errorMessage_; }
  const std::string& errorType() const { return errorType_; }
  const std::string& errorUrl() const { return errorUrl_; }
  std::vector<ErrorDetail> additionalErrorDetails() const override;

  /// The details the four text fields give, in their fixed order.
  std::vector<ErrorDetail> defaultErrorDetails() const;

  /// True exactly for the error types after which the session cannot be recovered
  /// (compared character for character).
  bool isUnrecoverableError() const;

  std::string qualifiedName() const override;

 private:
  std::int32_t statusCode_;
  std::string requestId_;
  std::string errorMessage_;
  std::string errorType_;
  std::string errorUrl_;
  std::vector<ErrorDetail> additionalErrorDetails_;
};

/// A request failure that is neither an error status, nor an SDK error, nor a cancellation.
class VORNIK_SDK_EXPORT VornikNetworkError final : public VornikError {
 public:
  explicit VornikNetworkError(std::optional<std::string> message = std::nullopt, std::exception_ptr cause = nullptr);
  std::string qualifiedName() const override;
};

/// A local failure, such as a stored value that cannot be read back. The cause is required.
class VORNIK_SDK_EXPORT VornikSDKError final : public VornikError {
 public:
  VornikSDKError(std::optional<std::string> message, std::exception_ptr cause);
  std::string qualifiedName() const override;
};

}  // namespace vornik::sdk::data
