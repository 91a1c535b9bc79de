// Configuration of a Google credential request, kept for the host.
#pragma once

#include <string>

#include "vornik/shared/Export.h"

namespace vornik::sdk::data {

/// Plain record: held by `std::shared_ptr<const GoogleCredentialConfiguration>`, compared by
/// identity. Nothing in the core reads it. Immutable; any thread may read it.
class VORNIK_SDK_EXPORT GoogleCredentialConfiguration final {
 public:
  GoogleCredentialConfiguration(std::string googleClientId, bool autoSelectEnabled);

  const std::string& googleClientId() const { return googleClientId_; }
  bool autoSelectEnabled() const { return autoSelectEnabled_; }

 private:
  std::string googleClientId_;
  bool autoSelectEnabled_;
};

}  // namespace vornik::sdk::data
