#include "vornik/platform/device/SystemRoot.h"

#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/foundation/ProcessSetting.h"

namespace vornik::platform::device {
namespace {

// The folder tests put in place of the root; empty when none is set.
ProcessSetting<std::filesystem::path>& rootSetting() {
  static NoDestructor<ProcessSetting<std::filesystem::path>> setting;
  return *setting;
}

}  // namespace

std::filesystem::path systemRoot() {
  auto forTesting = rootSetting().get();
  return forTesting.empty() ? std::filesystem::path("/") : forTesting;
}

void setSystemRootForTesting(const std::filesystem::path& folder) {
  rootSetting().set(folder);
}

}  // namespace vornik::platform::device
