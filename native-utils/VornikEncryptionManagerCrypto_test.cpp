// The cryptographic operations of VornikEncryptionManager, checked against known answers and
// independent implementations (raw OpenSSL, the openssl command line).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/platform/crypto/CryptoError.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::native {
namespace {

using platform::Data;
using platform::Error;
using Bytes = std::vector<std::uint8_t>;
namespace crypto = platform::crypto;

// Turns each pair of hex digits into one byte. The loop needs two characters left, so a trailing
// odd digit is dropped: "0a1" gives {0x0a}. std::stoi throws on a pair that is not hex.
Bytes hex(const std::string& text) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

using testing::bytes;

// The code of the cryptography framework's error that a selector stored, or nothing.
std::optional<crypto::CryptoErrorCode> cryptoCode(const std::optional<Error>& error) {
  // When nothing was stored the result is nullopt, so a comparison with an expected code fails if
  // the selector left the slot empty.
  if (!error) return std::nullopt;
  // A foreign domain is reported as a failure, but its code is still cast and returned, so the
  // caller's code check runs as well.
  EXPECT_EQ(error->domain(), crypto::kCryptoErrorDomain);
  return static_cast<crypto::CryptoErrorCode>(error->code());
}

// Opens a combined sealed box with raw OpenSSL, reading the layout nonce | ciphertext | tag.
std::optional<Bytes> rawOpen(const Bytes& sealed, const Bytes& key) {
  // 28 is the 12-byte nonce plus the 16-byte tag read below. Anything shorter cannot hold both,
  // and an empty message seals to exactly 28 bytes.
  if (sealed.size() < 28) return std::nullopt;
  const std::size_t length = sealed.size() - 28;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  Bytes plainText(length);
  int written = 0;
  int finalLength = 0;
  Bytes tag(sealed.end() - 16, sealed.end());
  // The && chain stops at the first call that fails. The tag must be set before the final call
  // checks it. No additional data is passed, so a blob sealed with some would not open here. The
  // context is freed on both paths.
  const bool ok =
      EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) == 1 &&
      EVP_DecryptUpdate(context, plainText.data(), &written, sealed.data() + 12, static_cast<int>(length)) == 1 &&
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(context, plainText.data() + written, &finalLength) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!ok) return std::nullopt;
  return plainText;
}

// Every test uses the shared manager, and the 32-byte key_ fills each byte with the same fixed
// value.
class VornikEncryptionManagerCryptoTest : public ::testing::Test {
 protected:
  VornikEncryptionManager& manager_ = VornikEncryptionManager::shared();
  const Data key_{Bytes(32, 0x5a)};
};

TEST_F(VornikEncryptionManagerCryptoTest, SealedBlobIsNonceCiphertextTag) {
  // The sizes 0, 1, 16 and 1000 cover an empty message, a partial block, one full block and many
  // blocks.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{16}, std::size_t{1000}}) {
    SCOPED_TRACE(size);
    const Data plainText(Bytes(size, 0x33));
    std::optional<Error> error;
    const auto sealed = manager_.encryptDataWithPlainText(plainText, key_, &error);
    ASSERT_TRUE(sealed.has_value());
    // The blob is checked three ways. Its length is 12 + size + 16, so 1000 gives 1028. Raw
    // OpenSSL opens it with the same layout. The manager's own decryption round-trips it without
    // setting the error.
    EXPECT_EQ(sealed->length(), 12 + size + 16);
    EXPECT_EQ(rawOpen(sealed->vector(), key_.vector()), plainText.vector());
    EXPECT_EQ(manager_.decryptDataWithEncryptedData(*sealed, key_, &error), plainText);
    EXPECT_FALSE(error.has_value());
  }
}

TEST_F(VornikEncryptionManagerCryptoTest, EverySealHasItsOwnNonce) {
  const auto plainText = bytes("same text");
  const auto first = manager_.encryptData(plainText, key_.vector());
  const auto second = manager_.encryptData(plainText, key_.vector());
  // Key and plaintext are the same, so the blobs can differ only through the nonce, which the next
  // check compares directly in the first 12 bytes.
  EXPECT_NE(first, second);
  EXPECT_NE(Bytes(first.begin(), first.begin() + 12), Bytes(second.begin(), second.begin() + 12));
  EXPECT_EQ(manager_.decryptData(first, key_.vector()), plainText);
  EXPECT_EQ(manager_.decryptData(second, key_.vector()), plainText);
}

// Test case 15 of McGrew and Viega's GCM paper (a NIST vector), in the combined form.
TEST_F(VornikEncryptionManagerCryptoTest, OpensTheNistVector) {
  const auto key = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const auto blob = hex(
      "cafebabefacedbaddecaf888"
      "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad"
      "b094dac5d93471bdec1a502270e3cc6c");
  // decryptData takes the combined blob as raw bytes, so this shows the manager splits nonce,
  // ciphertext and tag at the same offsets as the vector.
  EXPECT_EQ(manager_.decryptData(blob, key),
            hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255"));
}

TEST_F(VornikEncryptionManagerCryptoTest, FrameworkErrorsPassThroughUnchanged) {
  const auto sealed = manager_.encryptData(bytes("payload"), key_.vector());
  auto changed = sealed;
  // For the 7-byte "payload" the blob is 35 bytes: nonce at 0-11, ciphertext at 12-18 and tag at
  // 19-34. Byte 20 therefore falls inside the tag.
  changed[20] ^= 0x01;
  struct Case {
    const char* name;
    Bytes blob;
    Bytes key;
    crypto::CryptoErrorCode code;
  };
  // A 27-byte blob is one below the 28-byte minimum and gives a size error, not an authentication
  // failure. A wrong key of the right length fails authentication, while a 31-byte key fails on
  // its length.
  const Case cases[] = {
      {"27-byte blob", Bytes(27, 0), key_.vector(), crypto::CryptoErrorCode::IncorrectParameterSize},
      {"empty blob", Bytes(), key_.vector(), crypto::CryptoErrorCode::IncorrectParameterSize},
      {"one byte changed", changed, key_.vector(), crypto::CryptoErrorCode::AuthenticationFailure},
      {"another key", sealed, Bytes(32, 0x5b), crypto::CryptoErrorCode::AuthenticationFailure},
      {"key of 31 bytes", sealed, Bytes(31, 0x5a), crypto::CryptoErrorCode::IncorrectKeySize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Error> error;
    // Each failure must come back as an empty result carrying the framework's own code, unchanged
    // by the manager.
    EXPECT_FALSE(manager_.decryptDataWithEncryptedData(Data(c.blob), Data(c.key), &error).has_value());
    EXPECT_EQ(cryptoCode(error), c.code);
  }
  std::optional<Error> error;
  // Encryption checks the key length too: a 20-byte key yields no blob and the key-size code.
  EXPECT_FALSE(manager_.encryptDataWithPlainText(Data(bytes("x")), Data(Bytes(20, 1)), &error).has_value());
  EXPECT_EQ(cryptoCode(error), crypto::CryptoErrorCode::IncorrectKeySize);
}

TEST_F(VornikEncryptionManagerCryptoTest, LegacyDecryptionAnswersTextOrNothing) {
  const auto seal = [&](const Bytes& plainText) { return Data(manager_.encryptData(plainText, key_.vector())); };
  struct Case {
    const char* name;
    Data blob;
    Data key;
    std::optional<std::string> text;
  };
  const auto good = seal(bytes("token \xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x91"));
  // This reader has no error slot. Decryption failures and plaintext that is not valid UTF-8 all
  // become nullopt, while an empty plaintext still gives an empty string.
  const Case cases[] = {
      {"valid UTF-8", good, key_, "token \xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x91"},
      {"empty text", seal({}), key_, ""},
      {"short blob", Data(Bytes(27, 0)), key_, std::nullopt},
      {"wrong key", good, Data(Bytes(32, 0)), std::nullopt},
      {"key of 5 bytes", good, Data(Bytes(5, 0)), std::nullopt},
      {"broken sequence", seal({0xc3, 0x28}), key_, std::nullopt},
      {"overlong slash", seal({0xc0, 0xaf}), key_, std::nullopt},
      {"surrogate", seal({0xed, 0xa0, 0x80}), key_, std::nullopt},
      {"beyond U+10FFFF", seal({0xf4, 0x90, 0x80, 0x80}), key_, std::nullopt},
      {"truncated sequence", seal({'a', 0xe2, 0x82}), key_, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(manager_.decryptDataFromLegacyInstallWithEncryptedData(c.blob, c.key), c.text);
  }
}

TEST_F(VornikEncryptionManagerCryptoTest, CodeVerifierAndChallenge) {
  const auto first = manager_.generateCodeVerifier();
  // The verifier is 32 bytes, and two calls in a row give different values.
  EXPECT_EQ(first.length(), 32u);
  EXPECT_NE(first, manager_.generateCodeVerifier());
  // Empty input still yields a full 32-byte digest rather than empty data.
  EXPECT_EQ(manager_.generateCodeChallengeWithChallenge(Data()).vector(),
            hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  // RFC 7636, appendix B: the challenge of the example verifier's ASCII bytes.
  EXPECT_EQ(manager_.generateCodeChallenge(bytes("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            hex("13d31e961a1ad8ec2f16b10c4c982e0876a878ad6df144566ee1894acb70f9c3"));
}

TEST_F(VornikEncryptionManagerCryptoTest, Ed25519KnownAnswerAndKeySizes) {
  // RFC 8032, section 7.1, test 2.
  const auto secret = hex("4cc0bbe6d2fb48242cf0f6ae9e468999c0b87fd57e9eccb90b6ea340e32da108");
  // The derived public key and the signature over the one-byte message must match the published
  // values exactly, which also shows that signing gives the same bytes each time.
  EXPECT_EQ(manager_.deriveEd25519PublicKeyFromPrivateKeyBytes(secret),
            hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"));
  EXPECT_EQ(manager_.signEd25519(secret, hex("72")),
            hex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"));
  // Keys one byte short and one byte long are both refused by signing and by derivation.
  for (const std::size_t size : {std::size_t{31}, std::size_t{33}}) {
    SCOPED_TRACE(size);
    std::optional<Error> error;
    EXPECT_FALSE(manager_.signEd25519WithKey(Data(Bytes(size, 1)), Data(bytes("m")), &error).has_value());
    EXPECT_EQ(cryptoCode(error), crypto::CryptoErrorCode::IncorrectKeySize);
    // Cleared so the next check sees only what the derive selector stored.
    error.reset();
    EXPECT_FALSE(manager_.deriveEd25519PublicKeyFromPrivateKeyBytesWithPrivateKeyData(Data(Bytes(size, 1)), &error));
    EXPECT_EQ(cryptoCode(error), crypto::CryptoErrorCode::IncorrectKeySize);
  }
}

void writeFile(const std::filesystem::path& path, const Bytes& contents) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(contents.data()),
                                              static_cast<std::streamsize>(contents.size()));
}

TEST_F(VornikEncryptionManagerCryptoTest, SignatureVerifiesWithTheOpensslCommandLine) {
  const auto pair = manager_.generateEd25519KeyPair();
  // The map must hold exactly two entries, publicKey and privateKey; at() throws if either is
  // missing.
  ASSERT_EQ(pair.size(), 2u);
  const auto& publicKey = pair.at("publicKey").vector();
  const auto& privateKey = pair.at("privateKey").vector();
  ASSERT_EQ(publicKey.size(), 32u);
  ASSERT_EQ(privateKey.size(), 32u);
  // The generated pair must match: deriving from the private half gives the public half.
  EXPECT_EQ(manager_.deriveEd25519PublicKeyFromPrivateKeyBytes(privateKey), publicKey);

  const Bytes message = bytes("challenge from the server \x01\x02\x03");
  const auto signature = manager_.signEd25519(privateKey, message);
  ASSERT_EQ(signature.size(), 64u);

  vornik::testing::TemporaryFolder folder;
  Bytes publicKeyDer = hex("302a300506032b6570032100");  // SubjectPublicKeyInfo of an Ed25519 key
  // Appending the 32 raw key bytes after the fixed prefix gives the DER form that openssl reads
  // with -keyform DER.
  publicKeyDer.insert(publicKeyDer.end(), publicKey.begin(), publicKey.end());
  writeFile(folder.path() / "public.der", publicKeyDer);
  writeFile(folder.path() / "message", message);
  writeFile(folder.path() / "other", bytes("another message"));
  writeFile(folder.path() / "signature", signature);
  // Paths are single-quoted for the shell. -rawin makes openssl verify the message itself, since
  // Ed25519 signs the whole message rather than a digest. The input file is appended per call.
  const std::string verify = "openssl pkeyutl -verify -pubin -keyform DER -inkey '" + (folder.path() / "public.der").string() +
                             "' -rawin -sigfile '" + (folder.path() / "signature").string() + "' -in '";
  const auto [status, output] = testing::runCommand(verify + (folder.path() / "message").string() + "'");
  // Both exit status 0 and the success line are required; the output is printed on failure.
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("Signature Verified Successfully"), std::string::npos) << output;
  // The same signature over other bytes must be rejected with a nonzero status, so the first check
  // cannot pass by accident.
  EXPECT_NE(testing::runCommand(verify + (folder.path() / "other").string() + "'").first, 0);
}

}  // namespace
}  // namespace vornik::native
