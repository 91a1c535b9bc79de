/*
 * Tests the P-256 operations against fixed key pairs and a shared secret made with the openssl
 * command line, and checks that out-of-range private keys, off-curve peer points and absent
 * digests are refused. Signatures cannot be compared with fixed values because each one uses a
 * fresh nonce. Instead, verifiedByCommandLine writes key A's PEM, the digest and a DER form of the
 * signature into a temporary folder, then runs `openssl pkeyutl -verify` through the shell. Those
 * tests therefore need a shell and an openssl binary on the PATH.
 */
#include "vornik/telemetry/crypto/P256.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "vornik/testing/TestSupport.h"

namespace vornik::dfp {
namespace {

// Reads two hex characters per byte, for the first 2*N characters, so "04" becomes 0x04. A string
// shorter than 2*N characters makes substr or stoi throw, which fails the test.
template <std::size_t N>
std::array<std::uint8_t, N> bytes(const std::string& hex) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t k = 0; k < N; ++k) out[k] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * k, 2), nullptr, 16));
  return out;
}

// A private key or shared secret from hex.
P256PrivateKey secretFromHex(const std::string& hex) {
  // Going through the fixed array gives every key exactly 32 bytes before it is copied into
  // SecretBytes.
  const auto fixed = bytes<32>(hex);
  return P256PrivateKey(fixed.begin(), fixed.end());
}

// Two key pairs and their shared secret, made with the openssl command line:
//   openssl ecparam -name prime256v1 -genkey -noout; openssl ec -text; openssl pkeyutl -derive
const auto kPrivateA = secretFromHex("041a7b207a13916c53d87f7e5057f7186bbb44f0500d2b64c7a79912f1a1bb30");
const auto kPublicA = bytes<64>(
    "22760c6e013c606bd731063a1adf808113f79fde359e39370075fc046e4bd094"
    "659694b46b924eac7969d2ab2d6454d98d4beb56b2f2285fc7da999d5a345d8b");
const auto kPrivateB = secretFromHex("3c0308c250a4c10084688c5e405d3a414b3a45db0f7a285f81e009061a91d2b7");
const auto kPublicB = bytes<64>(
    "920f45f6e994e89b572319d86df47204b988aa2453e991ca7d4843ffd39c354a"
    "26a2a4abd6a6555358ed26327cb97f208c3b8c3419772d6a546b886022478fc5");
const auto kSharedAB = secretFromHex("8c7dd18b950d533924c233f2d4a1002ce51288a1db10551a0f8f2f359980fee8");
// Key A's public key as the command line wrote it.
constexpr char kPublicAPem[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEInYMbgE8YGvXMQY6Gt+AgRP3n941\n"
    "njk3AHX8BG5L0JRllpS0a5JOrHlp0qstZFTZjUvrVrLyKF/H2pmdWjRdiw==\n"
    "-----END PUBLIC KEY-----\n";
// The order n of P-256.
const auto kOrder = secretFromHex("fff946e849d7b07fff0d1b54ae134330890625699d7d7f707184a1fde79dedb5");

TEST(P256Test, PublicKeysMatchTheCommandLine) {
  P256PublicKey publicKey{};
  ASSERT_TRUE(computePublicKey(kPrivateA, publicKey));
  EXPECT_EQ(publicKey, kPublicA);
  ASSERT_TRUE(computePublicKey(kPrivateB, publicKey));
  EXPECT_EQ(publicKey, kPublicB);
}

TEST(P256Test, RejectsPrivateKeysOutOfRange) {
  // Byte 31 is the least significant byte in the big-endian form. The order ends in 0x51, so
  // subtracting one gives 0x50 and adding one gives 0x52, with no borrow or carry into byte 30.
  auto orderMinusOne = kOrder;
  orderMinusOne[31] -= 1;
  auto orderPlusOne = kOrder;
  orderPlusOne[31] += 1;
  const struct {
    const char* name;
    P256PrivateKey key;
    bool valid;
  } kCases[] = {
      {"zero", P256PrivateKey(32), false},
      {"31 bytes", P256PrivateKey(orderMinusOne.begin() + 1, orderMinusOne.end()), false},
      {"33 bytes", [&] { auto longer = orderMinusOne; longer.push_back(1); return longer; }(), false},
      {"n", kOrder, false},
      {"n + 1", orderPlusOne, false},
      {"n - 1", orderMinusOne, true},
  };
  // Each case goes to both computePublicKey and computeSharedSecret, because each of them
  // validates the private key on its own.
  for (const auto& c : kCases) {
    P256PublicKey publicKey{};
    EXPECT_EQ(computePublicKey(c.key, publicKey), c.valid) << c.name;
    P256SharedSecret secret{};
    // kPublicA is a valid peer point, so only the private key decides the result here.
    EXPECT_EQ(computeSharedSecret(kPublicA, c.key, secret), c.valid) << c.name;
  }
}

TEST(P256Test, SharedSecretMatchesTheCommandLineBothWays) {
  P256SharedSecret ab{};
  P256SharedSecret ba{};
  // ECDH agrees both ways because d_A*Q_B and d_B*Q_A are the same point, so both X coordinates
  // must equal the command line's secret.
  ASSERT_TRUE(computeSharedSecret(kPublicB, kPrivateA, ab));
  ASSERT_TRUE(computeSharedSecret(kPublicA, kPrivateB, ba));
  EXPECT_EQ(ab, kSharedAB);
  EXPECT_EQ(ba, kSharedAB);
}

TEST(P256Test, SharedSecretRefusesPointsOffTheCurve) {
  auto offCurve = kPublicB;
  // Flipping the lowest bit of Y moves this point off the curve, and the all-zero public key is
  // refused as well.
  offCurve[63] ^= 1;
  P256SharedSecret secret{};
  EXPECT_FALSE(computeSharedSecret(offCurve, kPrivateA, secret));
  EXPECT_FALSE(computeSharedSecret(P256PublicKey{}, kPrivateA, secret));
}

TEST(P256Test, FreshKeyPairsAreValidAndAgree) {
  P256PublicKey publicA{}, publicB{};
  P256PrivateKey privateA{}, privateB{};
  ASSERT_TRUE(makeKeyPair(publicA, privateA));
  ASSERT_TRUE(makeKeyPair(publicB, privateB));
  // Two independent draws are expected to differ; an equal pair would point to a repeated random
  // source.
  EXPECT_NE(privateA, privateB);
  P256PublicKey derived{};
  ASSERT_TRUE(computePublicKey(privateA, derived));
  EXPECT_EQ(derived, publicA);
  P256SharedSecret ab{}, ba{};
  ASSERT_TRUE(computeSharedSecret(publicB, privateA, ab));
  ASSERT_TRUE(computeSharedSecret(publicA, privateB, ba));
  EXPECT_EQ(ab, ba);
}

// Verifies `signature` over `digest` with key A through `openssl pkeyutl -verify`, which takes the
// input as the digest itself.
bool verifiedByCommandLine(const std::vector<std::uint8_t>& digest, const P256Signature& signature) {
  vornik::testing::TemporaryFolder folder;
  std::ofstream(folder.path() / "a.pub.pem") << kPublicAPem;
  std::ofstream(folder.path() / "digest.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(digest.data()), static_cast<std::streamsize>(digest.size()));
  ECDSA_SIG* sig = ECDSA_SIG_new();
  // ECDSA_SIG_set0 takes ownership of both BIGNUMs, so freeing sig also frees r and s.
  // i2d_ECDSA_SIG then allocates the DER encoding that -sigfile reads, and OPENSSL_free releases
  // it.
  ECDSA_SIG_set0(sig, BN_bin2bn(signature.data(), 32, nullptr), BN_bin2bn(signature.data() + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int derLength = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  std::ofstream(folder.path() / "sig.der", std::ios::binary).write(reinterpret_cast<const char*>(der), derLength);
  OPENSSL_free(der);
  // Each path is single-quoted for the shell and all output is discarded. The exit status alone
  // tells the result: 0 means the signature verified.
  const std::string command = "openssl pkeyutl -verify -pubin -inkey '" + (folder.path() / "a.pub.pem").string() +
                              "' -in '" + (folder.path() / "digest.bin").string() + "' -sigfile '" +
                              (folder.path() / "sig.der").string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(P256Test, SignaturesVerifyWithTheCommandLine) {
  const std::vector<std::uint8_t> md5Sized = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                              0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  P256Signature first{};
  P256Signature second{};
  ASSERT_TRUE(signDigest(kPrivateA, md5Sized.data(), md5Sized.size(), first));
  ASSERT_TRUE(signDigest(kPrivateA, md5Sized.data(), md5Sized.size(), second));
  // The same key and digest sign twice, so differing signatures show that the nonce is drawn anew
  // each time.
  EXPECT_NE(first, second);  // a fresh nonce each time
  EXPECT_TRUE(verifiedByCommandLine(md5Sized, first));
  EXPECT_TRUE(verifiedByCommandLine(md5Sized, second));

  auto tampered = md5Sized;
  // Changing one bit of the 16-byte digest changes the integer being checked, so the old signature
  // must fail.
  tampered[15] ^= 1;
  EXPECT_FALSE(verifiedByCommandLine(tampered, first));

  // A 32-byte digest is used whole.
  const std::vector<std::uint8_t> full(32, 0xA5);
  P256Signature signature{};
  ASSERT_TRUE(signDigest(kPrivateA, full.data(), full.size(), signature));
  EXPECT_TRUE(verifiedByCommandLine(full, signature));
}

TEST(P256Test, SigningRefusesBadKeysAndMissingDigests) {
  P256Signature signature{};
  const std::uint8_t digest[16] = {};
  // Covers a key of 32 zero-initialised bytes, a key of length 0 (not 32), the order n itself, and
  // a null digest with a non-zero count.
  EXPECT_FALSE(signDigest(P256PrivateKey(32), digest, sizeof digest, signature));
  EXPECT_FALSE(signDigest(P256PrivateKey(), digest, sizeof digest, signature));
  EXPECT_FALSE(signDigest(kOrder, digest, sizeof digest, signature));
  EXPECT_FALSE(signDigest(kPrivateA, nullptr, 16, signature));
}

}  // namespace
}  // namespace vornik::dfp
