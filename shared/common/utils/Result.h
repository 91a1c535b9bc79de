// A result value: either a value or the failure that prevented it.
#pragma once

#include <exception>
#include <optional>
#include <utility>

namespace vornik::sdk {

/// Holds a value of T or a failure (never both, never neither). Immutable once made.
template <class T>
class Result {
 public:
  static Result success(T value) { return Result(std::move(value), nullptr); }
  /// `failure` must not be null.
  static Result failure(std::exception_ptr failure) { return Result(std::nullopt, std::move(failure)); }

  bool isSuccess() const { return value_.has_value(); }
  bool isFailure() const { return !isSuccess(); }
  /// The value; raises the failure when there is none.
  const T& getOrThrow() const {
    if (!value_) std::rethrow_exception(failure_);
    return *value_;
  }
  /// The value, or null.
  const T* getOrNull() const { return value_ ? &*value_ : nullptr; }
  /// The failure, or null.
  const std::exception_ptr& exceptionOrNull() const { return failure_; }

 private:
  Result(std::optional<T> value, std::exception_ptr failure) : value_(std::move(value)), failure_(std::move(failure)) {}

  std::optional<T> value_;
  std::exception_ptr failure_;
};

}  // namespace vornik::sdk
