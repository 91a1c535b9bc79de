/*
 * Builds fake DRM trees under a temporary system root and checks which card defaultGpuName picks:
 * the lowest-numbered card with a driver, named with or without its PCI id.
 */
#include "vornik/platform/device/GraphicsDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "vornik/platform/device/SystemRoot.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::platform::device {
namespace {

class GraphicsDeviceTest : public ::testing::Test {
 protected:
  // Each test points the system root at its own folder; the destructor passes an empty path to
  // undo this.
  GraphicsDeviceTest() { setSystemRootForTesting(root_.path()); }
  ~GraphicsDeviceTest() override { setSystemRootForTesting({}); }

  // A DRM entry whose device has the given uevent lines.
  void addEntry(const std::string& name, const std::string& uevent) {
    const auto device = root_.path() / "sys" / "class" / "drm" / name / "device";
    std::filesystem::create_directories(device);
    std::ofstream(device / "uevent") << uevent;
  }

  vornik::testing::TemporaryFolder root_;
};

TEST_F(GraphicsDeviceTest, FirstCardNamesTheDefaultGpu) {
  addEntry("card1", "DRIVER=nouveau\nPCI_ID=10DE:1C82\n");
  addEntry("card0-HDMI-A-1", "DRIVER=connector\n");  // a connector, not a card
  addEntry("renderD128", "DRIVER=render\n");
  // card0 is added last but still wins as the lowest number. The extra uevent keys are ignored.
  addEntry("card0", "DRIVER=i915\nPCI_CLASS=30000\nPCI_ID=8086:9A49\nPCI_SLOT_NAME=0000:00:02.0\n");
  EXPECT_EQ(defaultGpuName(), "i915 8086:9A49");
}

TEST_F(GraphicsDeviceTest, CardsAreOrderedByNumber) {
  // By name card10 would sort first, but by number card2 does.
  addEntry("card10", "DRIVER=amdgpu\nPCI_ID=1002:73BF\n");
  addEntry("card2", "DRIVER=vc4\n");  // not a PCI device: the driver alone
  EXPECT_EQ(defaultGpuName(), "vc4");
}

TEST_F(GraphicsDeviceTest, CardWithoutDriverIsPassedOver) {
  addEntry("card0", "PCI_ID=1234:1111\n");
  addEntry("card1", "DRIVER=virtio_gpu\n");
  EXPECT_EQ(defaultGpuName(), "virtio_gpu");
}

// The empty root has no sys/class/drm folder at all.
TEST_F(GraphicsDeviceTest, NoDrmNoGpu) { EXPECT_FALSE(defaultGpuName().has_value()); }

}  // namespace
}  // namespace vornik::platform::device
