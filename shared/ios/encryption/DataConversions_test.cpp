/*
 * Checks that both conversions copy, and that absent, zero-length and empty inputs all give empty
 * results.
 */
#include "vornik/shared/ios/encryption/DataConversions.h"

#include <gtest/gtest.h>

namespace vornik::sdk::encryption {
namespace {

TEST(DataConversionsTest, ConversionsCopyAndTreatAbsentAsEmpty) {
  EXPECT_TRUE(toByteArray(std::optional<platform::Data>()).empty());
  EXPECT_TRUE(toByteArray(platform::Data()).empty());
  // An empty vector gives a zero-length data object.
  EXPECT_EQ(toNSData({}).length(), 0u);

  // The values 0 and 255 cover both ends of the byte range.
  std::vector<std::uint8_t> bytes{0, 1, 255};
  const platform::Data data = toNSData(bytes);
  bytes[0] = 9;  // the data object holds its own copy
  EXPECT_EQ(toByteArray(data), (std::vector<std::uint8_t>{0, 1, 255}));
  EXPECT_EQ(toByteArray(std::optional<platform::Data>(data)), (std::vector<std::uint8_t>{0, 1, 255}));
}

}  // namespace
}  // namespace vornik::sdk::encryption
