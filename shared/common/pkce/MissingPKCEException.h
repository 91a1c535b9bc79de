// The error a host raises when a PKCE pair it needs is not stored.
#pragma once

#include <string>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/VornikError.h"

namespace vornik::sdk::pkce {

/// A member of the error family without message, cause or fields; the core never raises it.
class VORNIK_SDK_EXPORT MissingPKCEException final : public data::VornikError {
 public:
  MissingPKCEException();
  ~MissingPKCEException() override;
  std::string qualifiedName() const override;
};

}  // namespace vornik::sdk::pkce
