// Root of every exception the SDK raises: a message, a cause and a text form.
#pragma once

#include <atomic>
#include <exception>
#include <optional>
#include <string>

#include "vornik/platform/Export.h"

namespace vornik::platform {

/// Base exception type. `message()` and `cause()` are virtual so that error families can derive
/// them from their own fields; `what()` answers the text form.
class VORNIK_PLATFORM_EXPORT Throwable : public std::exception {
 public:
  Throwable() = default;
  explicit Throwable(std::optional<std::string> message, std::exception_ptr cause = nullptr);
  ~Throwable() override;
  Throwable(const Throwable& other);
  Throwable& operator=(const Throwable& other);

  /// The message, or nothing.
  virtual std::optional<std::string> message() const;
  /// The failure that led to this one, or null.
  virtual std::exception_ptr cause() const;
  /// Qualified name of the dynamic type, such as "com.vornik.sdk.data.VornikAPIError".
  virtual std::string qualifiedName() const;
  /// The name without its namespace ("VornikAPIError"); empty when the type has no name.
  std::string simpleName() const;
  /// The qualified name, then ": " and the message when there is one.
  virtual std::string toString() const;

  const char* what() const noexcept override;

 private:
  std::optional<std::string> message_;
  std::exception_ptr cause_;
  // Text form cached by the first what(); safe when several threads ask at once.
  mutable std::atomic<const std::string*> what_{nullptr};
};

/// Text form of any failure: `toString()` of a Throwable, `what()` of another std::exception,
/// "unknown error" otherwise, "null" for a null pointer.
VORNIK_PLATFORM_EXPORT std::string describeException(const std::exception_ptr& error);

/// True for failures that are not ordinary exceptions and must pass every handler unchanged:
/// running out of memory.
VORNIK_PLATFORM_EXPORT bool isFatalError(const std::exception_ptr& error) noexcept;

/// The platform's invalid-argument error.
class VORNIK_PLATFORM_EXPORT InvalidArgumentException : public Throwable {
 public:
  using Throwable::Throwable;
  std::string qualifiedName() const override;
};

/// The platform's illegal-state error.
class VORNIK_PLATFORM_EXPORT IllegalStateException : public Throwable {
 public:
  using Throwable::Throwable;
  std::string qualifiedName() const override;
};

}  // namespace vornik::platform
