#include "vornik/platform/foundation/ApplicationContainer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vornik::platform {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ApplicationContainerTest, LivesUnderTheDataHomeNamedAfterTheApplication) {
  const ScopedEnvironment dataHome("XDG_DATA_HOME", "/srv/data");
  const auto container = applicationContainer();
  EXPECT_EQ(container.parent_path(), "/srv/data");
  // Without an Info.plist beside the test binary there is no bundle identifier.
  EXPECT_FALSE(mainBundleIdentifier().has_value());
  EXPECT_EQ(container.filename(), "VornikPlatform_tests");
}

TEST(ApplicationContainerTest, RelativeDataHomeIsIgnored) {
  const ScopedEnvironment dataHome("XDG_DATA_HOME", "relative/data");
  const ScopedEnvironment home("HOME", "/home/someone");
  EXPECT_EQ(applicationContainer().parent_path(), "/home/someone/.local/share");
}

TEST(ApplicationContainerTest, TestingFolderWinsUntilCleared) {
  const ScopedEnvironment dataHome("XDG_DATA_HOME", "/srv/data");
  setApplicationContainerForTesting("/tmp/container-for-test");
  EXPECT_EQ(applicationContainer(), "/tmp/container-for-test");
  setApplicationContainerForTesting({});
  EXPECT_EQ(applicationContainer().parent_path(), "/srv/data");
}

}  // namespace
}  // namespace vornik::platform
