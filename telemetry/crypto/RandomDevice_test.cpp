/*
 * Tests the random reader against the real device and against paths redirected into a temporary
 * folder. Through makeKeyPair, computeSharedSecret and signDigest, it also checks that the P-256
 * operations needing randomness fail when no device opens. The fixture's destructor resets the
 * process-wide paths, so a redirect in one test does not reach later tests.
 */
#include "vornik/telemetry/crypto/RandomDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>

#include "vornik/telemetry/crypto/P256.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::dfp {
namespace {

class RandomDeviceTest : public ::testing::Test {
 protected:
  // An empty RandomDevicePaths brings back the member defaults, "/dev/urandom" and "/dev/random".
  ~RandomDeviceTest() override { setRandomDevicePaths({}); }
  vornik::testing::TemporaryFolder folder_;
};

TEST_F(RandomDeviceTest, FillsBuffersWithDifferentBytes) {
  std::set<std::array<std::uint8_t, 32>> seen;
  for (int k = 0; k < 8; ++k) {
    std::array<std::uint8_t, 32> buffer{};
    ASSERT_TRUE(readRandomBytes(buffer.data(), buffer.size()));
    seen.insert(buffer);
  }
  // Eight 32-byte draws must all differ; the set would hold fewer entries if any two were equal.
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_TRUE(readRandomBytes(nullptr, 0));
}

TEST_F(RandomDeviceTest, FallsBackToTheSecondDevice) {
  const auto fallback = folder_.path() / "fallback";
  // The fallback file holds exactly 40 'z' bytes, so a 40-byte read is filled from it and a
  // 41-byte read reaches end of file.
  std::ofstream(fallback) << std::string(40, 'z');
  setRandomDevicePaths({(folder_.path() / "missing").string(), fallback.string()});
  std::array<std::uint8_t, 40> buffer{};
  ASSERT_TRUE(readRandomBytes(buffer.data(), buffer.size()));
  EXPECT_EQ(buffer[0], 'z');
  EXPECT_EQ(buffer[39], 'z');
  // A device that runs dry mid-read fails the read.
  std::array<std::uint8_t, 41> tooMuch{};
  EXPECT_FALSE(readRandomBytes(tooMuch.data(), tooMuch.size()));
}

TEST_F(RandomDeviceTest, WithoutAnyDeviceEveryRandomisedOperationFails) {
  // A valid key made before the devices go away.
  P256PublicKey publicKey{};
  P256PrivateKey privateKey{};
  // The key pair is made while the real devices are still in place, so the later failures come
  // only from the missing devices.
  ASSERT_TRUE(makeKeyPair(publicKey, privateKey));

  // Neither path is ever created in the folder, so both opens fail.
  setRandomDevicePaths({(folder_.path() / "none1").string(), (folder_.path() / "none2").string()});
  std::array<std::uint8_t, 4> buffer{};
  EXPECT_FALSE(readRandomBytes(buffer.data(), buffer.size()));
  P256PublicKey otherPublic{};
  P256PrivateKey otherPrivate{};
  EXPECT_FALSE(makeKeyPair(otherPublic, otherPrivate));
  P256SharedSecret secret{};
  // Even with valid keys, computing the shared secret fails, which shows that it reads random
  // bytes.
  EXPECT_FALSE(computeSharedSecret(publicKey, privateKey, secret));
  P256Signature signature{};
  const std::uint8_t digest[16] = {1};
  EXPECT_FALSE(signDigest(privateKey, digest, sizeof digest, signature));
  // Deriving a public key needs no randomness.
  EXPECT_TRUE(computePublicKey(privateKey, otherPublic));
  EXPECT_EQ(otherPublic, publicKey);
}

}  // namespace
}  // namespace vornik::dfp
