#pragma once

#include <string>

#include "vornik/shared/Export.h"

namespace vornik::sdk::data {

/// Host names (no scheme, no path) of the authentication API and of the telemetry service.
/// Plain record: compare by identity (hold it in a shared_ptr).
///
/// Nothing is checked or changed: the API domains are a host with an optional port
/// ("api.example.com", "127.0.0.1:34417"), inserted as given between "https://" and "/" of the
/// base URL. A domain with a scheme is not repaired: "https://api.example.com" gives the base URL
/// "https://https://api.example.com/", whose first request fails with "Could not resolve host:
/// https". The telemetry library reads only the host of `dfppaDomain`, which may also be a URL.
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
