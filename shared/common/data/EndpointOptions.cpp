#include "vornik/shared/common/data/EndpointOptions.h"

#include <optional>
#include <string_view>
#include <utility>

#include "vornik/platform/foundation/Throwable.h"
#include "vornik/DeploymentSettings.h"

namespace vornik::sdk::data {
namespace {

// Why `domain` cannot stand between "https://" and "/" of a base URL; nothing when it can.
const char* domainFault(std::string_view domain) {
  if (domain.find("://") != std::string_view::npos) return "it has a scheme";
  if (domain.find_first_of("/?#\\") != std::string_view::npos) return "it has a path or query";
  if (domain.find('@') != std::string_view::npos) return "it has user information";
  for (const char c : domain) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return "it holds a blank or control character";
  }
  // The port follows the last colon, outside the brackets of an IPv6 address.
  std::string_view host = domain;
  std::optional<std::string_view> port;
  if (domain.starts_with('[')) {
    const auto close = domain.find(']');
    if (close == std::string_view::npos) return "its IPv6 address has no closing bracket";
    host = domain.substr(0, close + 1);
    const std::string_view rest = domain.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return "only a port may follow the IPv6 address";
      port = rest.substr(1);
    }
  } else if (const auto colon = domain.rfind(':'); colon != std::string_view::npos) {
    host = domain.substr(0, colon);
    port = domain.substr(colon + 1);
  }
  if (host.find(':') != std::string_view::npos && !host.starts_with('[')) return "an IPv6 address needs brackets";
  if (port) {
    if (host.empty()) return "it has a port but no host";
    unsigned value = 0;
    if (port->empty() || port->size() > 5) return "its port is not a number from 1 to 65535";
    for (const char c : *port) {
      if (c < '0' || c > '9') return "its port is not a number from 1 to 65535";
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return "its port is not a number from 1 to 65535";
  }
  return nullptr;
}

std::string checkedDomain(const char* field, std::string domain) {
  if (const char* fault = domainFault(domain)) {
    throw platform::InvalidArgumentException(std::string(field) + " '" + domain + "' is not a host with an optional port: " +
                                             fault + " (give HOST or HOST:PORT, e.g. api.example.com or 127.0.0.1:8443)");
  }
  return domain;
}

}  // namespace

EndpointOptions::EndpointOptions(std::string testDomain, std::string liveDomain, std::string dfppaDomain)
    : testDomain_(checkedDomain("testDomain", std::move(testDomain))),
      liveDomain_(checkedDomain("liveDomain", std::move(liveDomain))),
      dfppaDomain_(std::move(dfppaDomain)) {}

EndpointOptions EndpointOptions::defaults() {
  return EndpointOptions(deployment::kTestApiHost, deployment::kLiveApiHost, deployment::kDfppaHost);
}

}  // namespace vornik::sdk::data
