#include "vornik/shared/common/data/PublicTokenInfo.h"

#include <regex>
#include <utility>

#include "vornik/platform/foundation/Throwable.h"
#include "vornik/DeploymentSettings.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::sdk::data {
namespace {

const std::regex& publicTokenPattern() {
  // The prefix is checked at configure time to be lower-case letters and hyphens, so it needs no
  // escaping inside the pattern.
  static const vornik::platform::NoDestructor<std::regex> pattern(
      std::string(deployment::kPublicTokenPrefix) +
          "(test|live)-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}",
      std::regex::ECMAScript | std::regex::optimize);
  return *pattern;
}

}  // namespace

PublicTokenInfo::PublicTokenInfo(std::string publicToken, bool isTestToken)
    : publicToken_(std::move(publicToken)), isTestToken_(isTestToken) {}

PublicTokenInfo getPublicTokenInfo(const std::string& publicToken) {
  std::smatch match;
  if (!std::regex_match(publicToken, match, publicTokenPattern())) {
    throw platform::InvalidArgumentException("Invalid public token provided: " + publicToken);
  }
  return PublicTokenInfo(publicToken, match[1] == "test");
}

}  // namespace vornik::sdk::data
