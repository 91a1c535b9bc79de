/*
 * Tests the AES-GCM functions against published known answers and checks how they handle errors.
 * Sealing with a fixed nonce must give an exact combined buffer, and both open paths must read it
 * back. Refused key lengths, short boxes and nonces, every single-bit change and a wrong key each
 * raise the expected framework code, and the error descriptions are compared word for word. A last
 * test checks that two seals made without a given nonce use different nonces.
 */
#include "vornik/platform/crypto/AesGcm.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vornik/platform/crypto/CryptoError.h"
#include "vornik/platform/crypto/Ed25519.h"

namespace vornik::platform::crypto::aes_gcm {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes hex(const std::string& text) {
  Bytes bytes;
  // Reads two hex digits at a time. An empty string gives no bytes, which the empty known-answer
  // case needs, and an odd trailing digit is skipped.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

Bytes plain(const SecretBytes& opened) { return Bytes(opened.begin(), opened.end()); }

// Runs `action` and answers the code of the framework error it raised; fails the test otherwise.
template <typename Action>
CryptoErrorCode raisedCode(Action action) {
  try {
    action();
  } catch (const Error& error) {
    EXPECT_EQ(error.domain(), kCryptoErrorDomain);
    return static_cast<CryptoErrorCode>(error.code());
  }
  ADD_FAILURE() << "no error raised";
  return CryptoErrorCode::UnderlyingCoreCryptoError;
}

// Test cases 2, 13, 14 and 15 of McGrew and Viega's GCM paper, as NIST published them.
TEST(AesGcmTest, KnownAnswers) {
  struct Vector {
    const char* name;
    const char* key;
    const char* nonce;
    const char* plainText;
    const char* ciphertext;
    const char* tag;
  };
  const Vector vectors[] = {
      {"case 2, AES-128", "00000000000000000000000000000000", "000000000000000000000000",
       "00000000000000000000000000000000", "0388dace60b6a392f328c2b971b2fe78", "ab6e47d42cec13bdf53a67b21257bddf"},
      {"case 13, AES-256, empty", "0000000000000000000000000000000000000000000000000000000000000000",
       "000000000000000000000000", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
      {"case 14, AES-256", "0000000000000000000000000000000000000000000000000000000000000000",
       "000000000000000000000000", "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18",
       "d0d1c8a799996bf0265b98b5d48ab919"},
      {"case 15, AES-256", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
       "cafebabefacedbaddecaf888",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
       "b094dac5d93471bdec1a502270e3cc6c"},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.name);
    const SymmetricKey key(hex(v.key));
    // A fixed nonce makes sealing give the same output every time, so the whole combined buffer of
    // nonce, ciphertext and tag can be compared byte for byte.
    const auto box = seal(hex(v.plainText), key, Nonce::fromBytes(hex(v.nonce)));
    Bytes expected = hex(v.nonce);
    for (auto b : hex(v.ciphertext)) expected.push_back(b);
    for (auto b : hex(v.tag)) expected.push_back(b);
    EXPECT_EQ(box.combined(), expected);
    EXPECT_EQ(Bytes(box.ciphertext().begin(), box.ciphertext().end()), hex(v.ciphertext));
    // Both ways of opening are run on the expected buffer: the copying one through fromCombined
    // and the slicing one through openCombined.
    EXPECT_EQ(plain(open(SealedBox::fromCombined(expected), key)), hex(v.plainText));
    EXPECT_EQ(plain(openCombined(expected, key)), hex(v.plainText));
  }
}

TEST(AesGcmTest, KeySizes) {
  struct Case {
    std::size_t size;
    bool accepted;
  };
  // The lengths one byte either side of an accepted size (15, 31 and 33) check that only exact
  // lengths pass.
  const Case cases[] = {{0, false}, {15, false}, {16, true}, {24, true}, {31, false}, {32, true}, {33, false}, {64, false}};
  const Bytes plainText{1, 2, 3};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const SymmetricKey key(Bytes(c.size, 7));
    if (c.accepted) {
      EXPECT_EQ(plain(open(seal(plainText, key), key)), plainText);
    } else {
      EXPECT_EQ(raisedCode([&] { seal(plainText, key); }), CryptoErrorCode::IncorrectKeySize);
      // 28 zero bytes pass the size check, so the error here can only come from the key length.
      EXPECT_EQ(raisedCode([&] { openCombined(Bytes(28, 0), key); }), CryptoErrorCode::IncorrectKeySize);
    }
  }
}

TEST(AesGcmTest, CombinedFormNeedsNonceAndTag) {
  const SymmetricKey key(Bytes(32, 1));
  // 27 bytes cannot hold a 12-byte nonce and a 16-byte tag; the size is checked before the key.
  EXPECT_EQ(raisedCode([&] { SealedBox::fromCombined(Bytes(27, 0)); }), CryptoErrorCode::IncorrectParameterSize);
  EXPECT_EQ(raisedCode([&] { openCombined(Bytes(27, 0), SymmetricKey(Bytes(5, 0))); }),
            CryptoErrorCode::IncorrectParameterSize);
  EXPECT_EQ(raisedCode([&] { Nonce::fromBytes(Bytes(11, 0)); }), CryptoErrorCode::IncorrectParameterSize);

  // Sealing nothing still gives 28 bytes, 12 of nonce and 16 of tag, and the box opens to an empty
  // result.
  const auto empty = seal({}, key);
  EXPECT_EQ(empty.combined()->size(), 28u);
  EXPECT_TRUE(openCombined(*empty.combined(), key).empty());
}

// Each failure says what was wrong in its description; domain and code stay the framework's.
TEST(AesGcmTest, FailuresDescribeThemselves) {
  const SymmetricKey key(Bytes(32, 9));
  auto tampered = *seal(Bytes{'s'}, key).combined();
  // Flipping the last bit changes the tag, so opening this box must fail authentication.
  tampered.back() ^= 1;
  // The Ed25519 entry checks that keySizeError words its message the same way when it is given a
  // different algorithm and size list.
  const struct {
    const char* name;
    std::function<void()> action;
    CryptoErrorCode code;
    std::string description;
  } cases[] = {
      {"7-byte key", [] { seal(Bytes{'s'}, SymmetricKey(Bytes(7, 0))); }, CryptoErrorCode::IncorrectKeySize,
       "A key of 7 bytes was given; AES-GCM takes keys of 16, 24 or 32 bytes"},
      {"31-byte Ed25519 key", [] { Ed25519PrivateKey::fromRawRepresentation(Bytes(31, 0)); },
       CryptoErrorCode::IncorrectKeySize, "A key of 31 bytes was given; Ed25519 takes keys of 32 bytes"},
      {"tampered box", [&] { openCombined(tampered, key); }, CryptoErrorCode::AuthenticationFailure,
       "The sealed box failed authentication: the key is not the one it was sealed with, or the box was changed"},
      {"short box", [] { SealedBox::fromCombined(Bytes(27, 0)); }, CryptoErrorCode::IncorrectParameterSize,
       "A sealed box of 27 bytes is shorter than its nonce and tag (28 bytes)"},
      {"short nonce", [] { Nonce::fromBytes(Bytes(11, 0)); }, CryptoErrorCode::IncorrectParameterSize,
       "A nonce of 11 bytes was given; AES-GCM takes nonces of 12 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.action();
      ADD_FAILURE() << "no error raised";
    } catch (const Error& error) {
      EXPECT_EQ(error.domain(), kCryptoErrorDomain);
      EXPECT_EQ(error.code(), static_cast<std::int64_t>(c.code));
      EXPECT_EQ(error.localizedDescription(), c.description);
    }
  }
}

TEST(AesGcmTest, EveryFlippedBitFailsAuthentication) {
  const SymmetricKey key(Bytes(32, 9));
  const Bytes plainText{'s', 'e', 'c', 'r', 'e', 't'};
  const auto sealed = *seal(plainText, key).combined();
  // A 6-byte plain text gives a 34-byte box, so 272 single-bit changes are tried, and they cover
  // the nonce, the ciphertext and the tag.
  for (std::size_t bit = 0; bit < sealed.size() * 8; ++bit) {
    auto changed = sealed;
    changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_EQ(raisedCode([&] { openCombined(changed, key); }), CryptoErrorCode::AuthenticationFailure) << bit;
  }
  // A key that differs from the sealing key in every byte must also fail authentication.
  EXPECT_EQ(raisedCode([&] { openCombined(sealed, SymmetricKey(Bytes(32, 8))); }), CryptoErrorCode::AuthenticationFailure);
}

TEST(AesGcmTest, FreshNonceForEverySeal) {
  const SymmetricKey key = SymmetricKey::generate();
  EXPECT_EQ(key.bitCount(), 256u);
  const Bytes plainText(100, 0x42);
  const auto first = *seal(plainText, key).combined();
  const auto second = *seal(plainText, key).combined();
  // Only the first 12 bytes, which hold the nonces, are compared. Different nonces are what keep
  // two seals of the same text apart.
  EXPECT_NE(Bytes(first.begin(), first.begin() + 12), Bytes(second.begin(), second.begin() + 12));
  EXPECT_EQ(plain(openCombined(first, key)), plainText);
  EXPECT_EQ(plain(openCombined(second, key)), plainText);
}

}  // namespace
}  // namespace vornik::platform::crypto::aes_gcm
