// The error of a telemetry primitive whose OpenSSL call failed.
#pragma once

#include <string>

#include "vornik/platform/foundation/Throwable.h"

namespace vornik::dfp {

/// OpenSSL refused an operation (a broken installation, or a configuration whose providers lack the
/// algorithm); the message carries OpenSSL's error text.
class CryptoFailure final : public platform::Throwable {
 public:
  using Throwable::Throwable;
  std::string qualifiedName() const override;
};

/// Raises CryptoFailure with `what` and the OpenSSL errors queued on this thread, emptying the
/// queue.
[[noreturn]] void raiseCryptoFailure(const char* what);

}  // namespace vornik::dfp
