/*
 * Checks the Ed25519 keys and SHA-256 against published vectors and against each other. Each
 * vector's private key is loaded from raw bytes. Its raw form and derived public key must
 * round-trip, and its signature must match byte for byte. A public key loaded on its own must then
 * accept that signature and refuse it over another message. Other tests check that keys of the
 * wrong size throw the crypto error and that freshly made keys differ.
 */
#include "vornik/platform/crypto/Ed25519.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vornik/platform/crypto/CryptoError.h"
#include "vornik/platform/crypto/Sha256.h"

namespace vornik::platform::crypto {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Decodes two characters at a time, so "af82" gives {0xaf, 0x82}, "" gives no bytes and an odd
// trailing character is ignored.
Bytes hex(const std::string& text) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Copies a fixed-size array, such as a digest, into a vector so that EXPECT_EQ can compare it with
// the output of hex().
template <std::size_t N>
Bytes bytesOf(const std::array<std::uint8_t, N>& array) {
  return Bytes(array.begin(), array.end());
}
// Copies the secret into plain bytes so it can be compared with the output of hex().
Bytes bytesOf(const SecretBytes& secret) { return Bytes(secret.begin(), secret.end()); }

// RFC 8032, section 7.1, tests 1 to 3.
TEST(Ed25519Test, Rfc8032Vectors) {
  struct Vector {
    const char* name;
    const char* secretKey;
    const char* publicKey;
    const char* message;
    const char* signature;
  };
  const Vector vectors[] = {
      {"test 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"test 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
      {"test 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.name);
    const auto key = Ed25519PrivateKey::fromRawRepresentation(hex(v.secretKey));
    EXPECT_EQ(bytesOf(key.rawRepresentation()), hex(v.secretKey));
    EXPECT_EQ(bytesOf(key.publicKey().rawRepresentation()), hex(v.publicKey));
    // Ed25519 signing is deterministic, so the produced signature can be compared with the
    // published one byte for byte.
    EXPECT_EQ(key.signature(hex(v.message)), hex(v.signature));
    const auto publicKey = Ed25519PublicKey::fromRawRepresentation(hex(v.publicKey));
    EXPECT_TRUE(publicKey.isValidSignature(hex(v.signature), hex(v.message)));
    // The same signature over a different message, the single byte 00, must be refused.
    EXPECT_FALSE(publicKey.isValidSignature(hex(v.signature), hex("00")));
  }
}

TEST(Ed25519Test, KeysOfAnotherSizeAreRejected) {
  // Sizes on either side of 32, none at all, and 64 must all be refused.
  for (const std::size_t size : {0u, 31u, 33u, 64u}) {
    SCOPED_TRACE(size);
    try {
      // Reaching the next line means no exception was thrown.
      Ed25519PrivateKey::fromRawRepresentation(Bytes(size, 1));
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_EQ(error.domain(), kCryptoErrorDomain);
      EXPECT_EQ(error.code(), static_cast<std::int64_t>(CryptoErrorCode::IncorrectKeySize));
    }
    // For public keys only the exception type is checked, not its domain or code.
    EXPECT_THROW(Ed25519PublicKey::fromRawRepresentation(Bytes(size, 1)), Error);
  }
}

TEST(Ed25519Test, NewKeysDifferAndSign) {
  const Ed25519PrivateKey first;
  const Ed25519PrivateKey second;
  // Two keys built by default must differ, which shows that each key draws new random bytes.
  EXPECT_NE(first.rawRepresentation(), second.rawRepresentation());
  const Bytes message{'h', 'i'};
  const auto signature = first.signature(message);
  EXPECT_EQ(signature.size(), 64u);
  EXPECT_TRUE(first.publicKey().isValidSignature(signature, message));
  // A signature must not verify under a different key's public key.
  EXPECT_FALSE(second.publicKey().isValidSignature(signature, message));
  // A signature one byte short is answered with false, not an exception.
  EXPECT_FALSE(first.publicKey().isValidSignature(Bytes(63, 0), message));
}

// FIPS 180-4 examples.
TEST(Sha256Test, KnownDigests) {
  // An empty span hashes a zero-length input.
  EXPECT_EQ(bytesOf(sha256({})), hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  const std::string abc = "abc";
  EXPECT_EQ(bytesOf(sha256(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()))),
            hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

}  // namespace
}  // namespace vornik::platform::crypto
