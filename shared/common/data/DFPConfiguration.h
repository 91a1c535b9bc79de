// Whether DFP-protected authentication is on, and in which mode.
#pragma once

#include <cstdint>
#include <string>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/DFPProtectedAuthMode.h"

namespace vornik::sdk::data {

/// Value record; never travels as JSON. Immutable; any thread may read it.
class VORNIK_SDK_EXPORT DFPConfiguration final {
 public:
  DFPConfiguration(bool dfpProtectedAuthEnabled, DFPProtectedAuthMode dfpProtectedAuthMode);

  bool dfpProtectedAuthEnabled() const { return dfpProtectedAuthEnabled_; }
  DFPProtectedAuthMode dfpProtectedAuthMode() const { return dfpProtectedAuthMode_; }

  DFPConfiguration copy(bool dfpProtectedAuthEnabled, DFPProtectedAuthMode dfpProtectedAuthMode) const;

  bool operator==(const DFPConfiguration& other) const = default;
  std::int32_t hash() const;
  /// "DFPConfiguration(dfpProtectedAuthEnabled=false, dfpProtectedAuthMode=OBSERVATION)".
  std::string toString() const;

 private:
  bool dfpProtectedAuthEnabled_;
  DFPProtectedAuthMode dfpProtectedAuthMode_;
};

}  // namespace vornik::sdk::data
