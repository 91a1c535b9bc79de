/*
 * Checks the device facts against the kernel's own /proc files, the vendor identifier against a
 * temporary application container, and the host-set screen bounds. The IdentifierForVendorTest
 * fixture points the container at a fresh folder, so each of its tests starts without a stored
 * identifier. The tests then corrupt, replace or block the stored file and call the function from
 * several threads at once.
 */
#include "vornik/platform/device/Device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vornik/platform/device/ProcessInfo.h"
#include "vornik/platform/device/Screen.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::platform::device {
namespace {

std::string fileText(const std::filesystem::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string firstLine(const std::filesystem::path& path) {
  std::string line;
  std::ifstream file(path);
  std::getline(file, line);
  return line;
}

// A field of /proc/meminfo in bytes.
long long memInfoBytes(const std::string& key) {
  std::istringstream lines(fileText("/proc/meminfo"));
  std::string name;
  long long kibibytes = 0;
  std::string unit;
  // Each /proc/meminfo line reads as a name with its colon, a number and the unit "kB", which is
  // multiplied by 1024.
  while (lines >> name >> kibibytes >> unit) {
    if (name == key + ":") return kibibytes * 1024;
  }
  // A missing key gives -1, which can never equal a real memory size.
  return -1;
}

TEST(DeviceTest, FactsAgreeWithTheKernelsOwnFiles) {
  // Only the first line of each kernel file is compared, without its newline.
  EXPECT_EQ(systemName(), firstLine("/proc/sys/kernel/ostype"));
  EXPECT_EQ(systemVersion(), firstLine("/proc/sys/kernel/osrelease"));
  EXPECT_EQ(deviceName(), firstLine("/proc/sys/kernel/hostname"));
  EXPECT_FALSE(model().empty());
  const std::string version = operatingSystemVersionString();
  // The operating system version string must end with ", kernel " followed by the release.
  const std::string kernel = ", kernel " + firstLine("/proc/sys/kernel/osrelease");
  ASSERT_GT(version.size(), kernel.size());
  EXPECT_EQ(version.substr(version.size() - kernel.size()), kernel);

  ASSERT_TRUE(processorCount().has_value());
  // The processor count must be at least what the standard library reports.
  EXPECT_GE(*processorCount(), static_cast<long>(std::thread::hardware_concurrency()));
  EXPECT_EQ(physicalMemory(), memInfoBytes("MemTotal"));

  // Uptime is read before the call, so the function's later answer must be no smaller.
  const double before = std::stod(firstLine("/proc/uptime"));
  const auto uptime = systemUptime();
  ASSERT_TRUE(uptime.has_value());
  EXPECT_GE(*uptime, before);
}

TEST(DeviceTest, AdvertisingIdentifierIsZeroAndThereIsNoCloudAccount) {
  EXPECT_EQ(advertisingIdentifier(), "00000000-0000-0000-0000-000000000000");
  EXPECT_FALSE(ubiquityIdentityToken().has_value());
}

class IdentifierForVendorTest : public ::testing::Test {
 protected:
  // Without an Info.plist beside the test binary, the container's folder name is the vendor.
  std::filesystem::path storedFile() const {
    return container_.path() / "app.container" / "Library" / "IdentifierForVendor" / "app.container";
  }

  vornik::testing::TemporaryFolder container_;
  // Members initialize in declaration order, so container_ exists before its path is used here.
  vornik::testing::ScopedApplicationContainer containerSetting_{container_.path() / "app.container"};
};

TEST_F(IdentifierForVendorTest, IsARandomUuidKeptInTheContainer) {
  const auto first = identifierForVendor();
  ASSERT_TRUE(first.has_value());
  // The pattern needs lower-case digits, the version digit 4 and a variant digit from 8 to b.
  EXPECT_TRUE(std::regex_match(*first, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << *first;
  EXPECT_EQ(fileText(storedFile()), *first);
  EXPECT_EQ(identifierForVendor(), first);
}

TEST_F(IdentifierForVendorTest, ACorruptStoredValueIsReplaced) {
  const auto first = identifierForVendor();
  ASSERT_TRUE(first.has_value());
  // The bad values are empty, not a UUID, the right length with a non-hex last character, and one
  // character too long.
  for (const std::string& corrupt : std::vector<std::string>{"", "not a uuid", first->substr(0, 35) + "g", *first + "0"}) {
    // The temporary stream truncates, writes and closes the file before the next call reads it.
    std::ofstream(storedFile(), std::ios::trunc) << corrupt;
    const auto replaced = identifierForVendor();
    ASSERT_TRUE(replaced.has_value()) << corrupt;
    EXPECT_NE(*replaced, *first) << corrupt;
    EXPECT_EQ(fileText(storedFile()), *replaced) << corrupt;
  }
}

TEST_F(IdentifierForVendorTest, AStoredValueThatIsNoRegularFileIsReplacedWithoutWaiting) {
  ASSERT_TRUE(identifierForVendor().has_value());
  std::filesystem::remove(storedFile());
  // A FIFO in place of the file would block a plain open until a writer came.
  ASSERT_EQ(::mkfifo(storedFile().c_str(), 0600), 0);
  auto answer = std::async(std::launch::async, [] { return identifierForVendor(); });
  if (answer.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
    ADD_FAILURE() << "the read waited for a writer of the FIFO";
    // If the read is stuck, opening the FIFO for writing releases it, so get() returns and the
    // test does not hang.
    const int writer = ::open(storedFile().c_str(), O_WRONLY);  // lets the waiting read go
    if (writer >= 0) ::close(writer);
  }
  const auto replaced = answer.get();
  ASSERT_TRUE(replaced.has_value());
  EXPECT_TRUE(std::filesystem::is_regular_file(storedFile()));
  EXPECT_EQ(fileText(storedFile()), *replaced);
}

TEST_F(IdentifierForVendorTest, IsAbsentWhenTheContainerCannotBeWritten) {
  // A regular file at the container's path stops the folder from being created, so the answer must
  // be nothing.
  std::ofstream(container_.path() / "app.container") << "a file where the folder should be";
  EXPECT_FALSE(identifierForVendor().has_value());
}

TEST_F(IdentifierForVendorTest, ThreadsAskingAtOnceGetOneIdentifier) {
  std::vector<std::future<std::optional<std::string>>> answers;
  // Eight threads start at once; all must see the single identifier that the first store left.
  for (int i = 0; i < 8; ++i) answers.push_back(std::async(std::launch::async, [] { return identifierForVendor(); }));
  const auto first = answers.front().get();
  ASSERT_TRUE(first.has_value());
  for (std::size_t i = 1; i < answers.size(); ++i) EXPECT_EQ(answers[i].get(), first);
}

TEST(ScreenTest, HostSetsTheMainScreenAndNoScreenIsAnAnswer) {
  EXPECT_FALSE(mainScreenBounds().has_value());
  setMainScreenBounds(ScreenBounds{/*width=*/1280, /*height=*/800});
  EXPECT_EQ(mainScreenBounds(), (ScreenBounds{1280, 800}));
  // Bad sides are refused and leave the setting as it was.
  for (const ScreenBounds bad : {ScreenBounds{0, 800}, ScreenBounds{1280, -1}, ScreenBounds{std::numeric_limits<double>::infinity(), 800}}) {
    EXPECT_THROW(setMainScreenBounds(bad), InvalidArgumentException);
  }
  EXPECT_EQ(mainScreenBounds(), (ScreenBounds{1280, 800}));
  // Passing nullopt clears the setting again.
  setMainScreenBounds(std::nullopt);
  EXPECT_FALSE(mainScreenBounds().has_value());
}

}  // namespace
}  // namespace vornik::platform::device
