/*
 * Builds endpoint host records. The constructor moves the three host strings in unchanged.
 * defaults fills them from the deployment settings' test, live and telemetry hosts.
 */
#include "vornik/shared/common/data/EndpointOptions.h"

#include <utility>

#include "vornik/DeploymentSettings.h"

namespace vornik::sdk::data {

EndpointOptions::EndpointOptions(std::string testDomain, std::string liveDomain, std::string dfppaDomain)
    : testDomain_(std::move(testDomain)), liveDomain_(std::move(liveDomain)), dfppaDomain_(std::move(dfppaDomain)) {}

EndpointOptions EndpointOptions::defaults() {
  return EndpointOptions(deployment::kTestApiHost, deployment::kLiveApiHost, deployment::kDfppaHost);
}

}  // namespace vornik::sdk::data
