// The sign that a stored value can never be read again; the host may raise it, the core never does.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/VornikError.h"

namespace vornik::sdk::encryption {

/// A member of the error family with an optional cause and no message. A value: two instances are
/// equal when their causes are equal (both absent counts as equal); a cause that is itself a
/// PermanentKeyFailureException compares by value, any other cause by identity. The persistence
/// client removes a stored value whose read fails with it. Immutable; safe to read from any thread.
class VORNIK_SDK_EXPORT PermanentKeyFailureException final : public data::VornikError {
 public:
  explicit PermanentKeyFailureException(std::exception_ptr cause = nullptr);
  ~PermanentKeyFailureException() override;

  /// A copy whose cause is `cause`.
  PermanentKeyFailureException copy(std::exception_ptr cause) const;

  bool operator==(const PermanentKeyFailureException& other) const;
  /// The cause's hash (the value hash of a PermanentKeyFailureException cause, an identity hash of
  /// any other), 0 without a cause.
  std::int32_t hash() const;
  /// "PermanentKeyFailureException(cause=<the cause's text form, or null>)".
  std::string toString() const override;
  std::string qualifiedName() const override;
};

}  // namespace vornik::sdk::encryption
