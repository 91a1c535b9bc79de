/*
 * Tests the key pair's JSON form. Bytes are written as signed 8-bit numbers. The optional
 * encrypted key is left out unless defaults are encoded. Missing keys and malformed byte arrays
 * raise errors.
 */
#include "vornik/shared/common/data/Ed25519KeyPair.h"

#include <gtest/gtest.h>

#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"

namespace vornik::sdk::data {
namespace {

using serialization::Json;

TEST(Ed25519KeyPairTest, BytesTravelAsSignedNumbers) {
  const auto pair = std::make_shared<const Ed25519KeyPair>(std::vector<std::uint8_t>{0x00, 0x7F, 0x80, 0xFF},
                                                           std::vector<std::uint8_t>{0x01});
  const std::string text = Json::defaults().encodeToString(Ed25519KeyPair::serializer(), pair);
  // Each byte is read as signed: 0x7F stays 127, 0x80 (128) becomes -128, and 0xFF becomes -1.
  EXPECT_EQ(text, R"({"publicKey":[0,127,-128,-1],"privateKey":[1]})");
  const auto back = Json::defaults().decodeFromString(Ed25519KeyPair::serializer(), text);
  EXPECT_EQ(back->publicKey(), pair->publicKey());
  EXPECT_EQ(back->privateKey(), pair->privateKey());
  EXPECT_EQ(back->encryptedPrivateKey(), std::nullopt);
  EXPECT_NE(back, pair);  // plain record: a new object

  const auto encrypted = std::make_shared<const Ed25519KeyPair>(std::vector<std::uint8_t>{1}, std::vector<std::uint8_t>{2},
                                                                std::vector<std::uint8_t>{0xFE});
  EXPECT_EQ(Json::defaults().encodeToString(Ed25519KeyPair::serializer(), encrypted),
            R"({"publicKey":[1],"privateKey":[2],"encryptedPrivateKey":[-2]})");
  // With encodeDefaults, the absent encrypted key is written as null instead of being left out.
  EXPECT_EQ(Json{.encodeDefaults = true}.encodeToString(Ed25519KeyPair::serializer(), pair),
            R"({"publicKey":[0,127,-128,-1],"privateKey":[1],"encryptedPrivateKey":null})");
}

TEST(Ed25519KeyPairTest, BadInputFails) {
  const struct {
    const char* name;
    const char* text;
    const char* missing;  // expected missing-field message; null: another decoding error
  } cases[] = {
      {"without private key", R"({"publicKey":[1]})",
       "Field 'privateKey' is required for type with serial name 'com.vornik.sdk.data.Ed25519KeyPair', but it was "
       "missing"},
      {"without both keys", R"({"encryptedPrivateKey":[1]})",
       "Fields [publicKey, privateKey] are required for type with serial name 'com.vornik.sdk.data.Ed25519KeyPair', "
       "but they were missing"},
      {"byte out of range", R"({"publicKey":[128],"privateKey":[]})", nullptr},
      {"key as text", R"({"publicKey":"AQ==","privateKey":[]})", nullptr},
  };
  // Every case must throw. A MissingFieldException must carry the expected message. A
  // JsonDecodingException is accepted only where no message is expected. A case that decodes fails
  // the test through ADD_FAILURE.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Json::defaults().decodeFromString(Ed25519KeyPair::serializer(), c.text);
      ADD_FAILURE() << "decoded";
    } catch (const serialization::MissingFieldException& error) {
      EXPECT_EQ(error.message(), c.missing);
    } catch (const serialization::JsonDecodingException& error) {
      // 128 lies outside the signed byte range, and a string stands where an array is required.
      // Both are therefore decoding errors rather than missing fields.
      EXPECT_EQ(c.missing, nullptr) << error.message().value_or("");
    }
  }
  // An explicit null for the optional key decodes the same as leaving it out. Empty arrays are
  // accepted for both required keys.
  const auto decoded =
      Json::defaults().decodeFromString(Ed25519KeyPair::serializer(), R"({"publicKey":[],"privateKey":[],"encryptedPrivateKey":null})");
  EXPECT_EQ(decoded->encryptedPrivateKey(), std::nullopt);
}

}  // namespace
}  // namespace vornik::sdk::data
