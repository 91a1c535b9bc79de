// The one exception type that every cancelled wait raises.
#pragma once

#include <string>

#include "platform/Export.h"
#include "platform/foundation/Throwable.h"

namespace vornik::platform {

/// Raised by every awaitable of the SDK when the awaiting task is cancelled. Code that catches
/// failures to classify them must let it pass unchanged.
class VORNIK_PLATFORM_EXPORT CancellationException : public Throwable {
 public:
  CancellationException() : Throwable(std::string("The task was cancelled")) {}
  using Throwable::Throwable;
  std::string qualifiedName() const override;
};

}  // namespace vornik::platform
