// The one exception type that every cancelled wait raises.
#pragma once

#include <exception>
#include <string>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform {

/// Raised by every awaitable of the SDK when the awaiting task is cancelled. Code that catches
/// failures to classify them must let it pass unchanged.
class VORNIK_PLATFORM_EXPORT CancellationException : public Throwable {
 public:
  CancellationException() : Throwable(std::string("The task was cancelled")) {}
  using Throwable::Throwable;
  std::string qualifiedName() const override;
};

/// True when `error` is a cancellation: a CancellationException (or subclass), or the asio
/// operation_aborted / channel_cancelled system_error that asio raises when a cancelled task
/// reaches a later co_await. False for null. Code that classifies failures tests this first.
VORNIK_PLATFORM_EXPORT bool isCancellation(const std::exception_ptr& error) noexcept;

/// `error` unchanged unless it is one of asio's cancellation errors, which becomes a
/// CancellationException whose cause is the original. Null stays null.
VORNIK_PLATFORM_EXPORT std::exception_ptr normalizeCancellation(std::exception_ptr error);

}  // namespace vornik::platform
