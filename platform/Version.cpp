/*
 * Exposes the SDK version taken from the deployment settings.
 */
#include "vornik/platform/foundation/Version.h"

#include "vornik/DeploymentSettings.h"

namespace vornik::platform {

const char* version() noexcept { return deployment::kVersion; }

}  // namespace vornik::platform
