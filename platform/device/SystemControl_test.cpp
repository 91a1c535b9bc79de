/*
 * Tests kernel entry names and values. It reads the running kernel, and it reads a fake tree in a
 * temporary folder made the system root. The fake tree checks the buffer-size rule and that a
 * refused name never reaches a file.
 */
#include "vornik/platform/device/SystemControl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "vornik/platform/device/SystemRoot.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::platform::device {
namespace {

TEST(SystemControlTest, NameValidation) {
  struct Case {
    const char* name;
    bool valid;
  };
  // Only ASCII letters, digits, '.', '_' and '-' pass, and ".." anywhere fails, so no name can
  // climb out of /proc/sys.
  const Case cases[] = {
      {/*name=*/"kernel.ostype", /*valid=*/true},
      {"net.ipv4.ip_forward", true},
      {"kernel.random.boot_id", true},
      {"fs.nr-open", true},
      {"hw", true},
      {"", false},                     // empty
      {"..", false},                   // parent folder
      {"kernel..ostype", false},       // ".." anywhere
      {"kernel/ostype", false},        // a path separator
      {"../../etc/passwd", false},     // a path
      {"kernel.os type", false},       // a space
      {"kernel.ostype\n", false},      // a control character
      {"kern\xc3\xa9l.ostype", false}, // outside ASCII
      {"kernel.*", false},             // a pattern
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidSystemControlName(c.name), c.valid) << c.name;
  }
  // A length of 15 keeps the zero and the 'x' inside the view. The zero is not an allowed
  // character, so the whole name fails.
  EXPECT_FALSE(isValidSystemControlName(std::string_view("kernel.ostype\0x", 15)));  // an embedded zero
}

TEST(SystemControlTest, ReadsTheRealKernel) {
  EXPECT_EQ(systemControlValue("kernel.ostype", 256), "Linux");
  EXPECT_FALSE(systemControlValue("kernel.no_such_entry", 256).has_value());
  // "kernel" passes the name check but is a folder, and reading it yields nothing.
  EXPECT_FALSE(systemControlValue("kernel", 256).has_value());  // a folder
}

class FakeSystemControlTest : public ::testing::Test {
 protected:
  FakeSystemControlTest() {
    // The fake tree holds kernel/ostype and kernel/printk under proc/sys. It also holds
    // proc/secret, which lies outside proc/sys, as a file that a bad name must never reach.
    const auto kernel = root_.path() / "proc" / "sys" / "kernel";
    std::filesystem::create_directories(kernel);
    std::ofstream(kernel / "ostype") << "Linux\n";
    std::ofstream(kernel / "printk") << "4\t4\t1\t7\n";
    std::ofstream(root_.path() / "proc" / "secret") << "outside /proc/sys\n";
    setSystemRootForTesting(root_.path());
  }
  // An empty path sets the root back to "/", so later tests read the real system.
  ~FakeSystemControlTest() override { setSystemRootForTesting({}); }

  vornik::testing::TemporaryFolder root_;
};

TEST_F(FakeSystemControlTest, ValueMustFitTheBufferWithItsTerminatingZero) {
  struct Case {
    const char* name;
    std::size_t bufferSize;
    std::optional<std::string> value;
  };
  // "Linux" is 5 bytes once its final line break is dropped, and its terminating zero makes 6. A
  // size of 6 fits and 5 does not. Tabs inside a value are kept.
  const Case cases[] = {
      {/*name=*/"kernel.ostype", /*bufferSize=*/256, /*value=*/"Linux"},
      {"kernel.ostype", 6, "Linux"},
      {"kernel.ostype", 5, std::nullopt},  // no room for the zero
      {"kernel.ostype", 0, std::nullopt},
      {"kernel.printk", 256, "4\t4\t1\t7"},
      {"kernel.missing", 256, std::nullopt},
      {"kernel..secret", 256, std::nullopt},  // refused before any file is touched
  };
  for (const auto& c : cases) {
    EXPECT_EQ(systemControlValue(c.name, c.bufferSize), c.value) << c.name << " " << c.bufferSize;
  }
}

}  // namespace
}  // namespace vornik::platform::device
