#pragma once

#include <string>

#include "vornik/shared/Export.h"

namespace vornik::sdk::data {

/// Host names of the authentication API and of the telemetry service. Plain record: compare by
/// identity (hold it in a shared_ptr).
class VORNIK_SDK_EXPORT EndpointOptions final {
 public:
  /// `testDomain` and `liveDomain` are a host with an optional port ("api.example.com",
  /// "127.0.0.1:34417", "[::1]:8443"), which becomes the base URL "https://DOMAIN/". A scheme, a
  /// path, a query, user information, blanks or a port outside 1 to 65535 are refused with
  /// InvalidArgumentException naming the field (nothing is dropped or repaired); an empty domain is
  /// kept. `dfppaDomain` is taken as given: the telemetry library reads the host of a host or a URL.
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
