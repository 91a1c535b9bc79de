#include "vornik/testing/TestSupport.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#include "vornik/platform/foundation/ApplicationContainer.h"

namespace vornik::testing {

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vornik-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedApplicationContainer::ScopedApplicationContainer(const std::filesystem::path& folder)
    : previous_(platform::setApplicationContainerForTesting(folder)) {}

ScopedApplicationContainer::~ScopedApplicationContainer() { platform::setApplicationContainerForTesting(previous_); }

}  // namespace vornik::testing
