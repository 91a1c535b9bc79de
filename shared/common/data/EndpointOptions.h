#pragma once

#include <string>

#include "vornik/shared/Export.h"

namespace vornik::sdk::data {

/// Host names (no scheme, no path) of the authentication API and of the telemetry service.
/// Plain record: compare by identity (hold it in a shared_ptr). Nothing is checked.
class VORNIK_SDK_EXPORT EndpointOptions final {
 public:
  EndpointOptions(std::string testDomain, std::string liveDomain, std::string dfppaDomain);

  /// The vendor's hosts, from the deployment settings.
  static EndpointOptions defaults();

  /// API host for test tokens.
  const std::string& testDomain() const { return testDomain_; }
  /// API host for live tokens.
  const std::string& liveDomain() const { return liveDomain_; }
  /// Host of the telemetry service of DFP-protected auth.
  const std::string& dfppaDomain() const { return dfppaDomain_; }

 private:
  std::string testDomain_;
  std::string liveDomain_;
  std::string dfppaDomain_;
};

}  // namespace vornik::sdk::data
