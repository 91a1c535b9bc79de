/*
 * Tests the client in two ways. The fixture runs the real manager on a keychain inside a temporary
 * application container, covering sealing, tampering, master key deletion, code challenges,
 * Ed25519 keys and biometric deletion. ScriptedManager scripts the manager's answers and errors.
 * It pins down how filled slots become the two exception types and that absent answers become
 * empty arrays. It also checks that the master key is fetched once and passed unchanged.
 */
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/Error.h"
#include "vornik/shared/common/data/Ed25519KeyPair.h"
#include "vornik/shared/common/encryption/VornikEncryptionError.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::encryption {
namespace {

using Bytes = std::vector<std::uint8_t>;
using native::VornikEncryptionManager;
using platform::Data;
using platform::Error;

// Copies the characters as bytes, without a terminating zero.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The real manager on a keychain in a temporary application container.
class VornikEncryptionClientTest : public ::testing::Test {
 protected:
  // Points the platform at the temporary folder, so the keychain and stored master key belong to
  // this test alone.
  void SetUp() override { platform::setApplicationContainerForTesting(container_.path()); }
  // Resets the container with an empty value, so later tests do not reach this test's folder.
  void TearDown() override { platform::setApplicationContainerForTesting({}); }
  testing::TemporaryFolder container_;
};

TEST_F(VornikEncryptionClientTest, SealsUnderTheMasterKeyAndOpensAgain) {
  const VornikEncryptionClient client;
  const Bytes plain = bytes("\"a value\"");
  const Bytes sealed = client.encrypt(plain);
  // The 9-byte plain text gives 12 + 9 + 16 = 37 bytes.
  EXPECT_EQ(sealed.size(), 12 + plain.size() + 16);
  EXPECT_EQ(client.decrypt(sealed), plain);
  EXPECT_NE(client.encrypt(plain), sealed);  // a fresh nonce each time
  // An empty plain text still round-trips, through a 28-byte blob of nonce and tag.
  EXPECT_EQ(client.decrypt(client.encrypt({})), Bytes());
  // A second client finds the stored master key.
  EXPECT_EQ(VornikEncryptionClient().decrypt(sealed), plain);
}

TEST_F(VornikEncryptionClientTest, EveryChangedBitFailsToDecrypt) {
  const VornikEncryptionClient client;
  const Bytes sealed = client.encrypt(bytes("secret"));
  // For the 6-byte "secret" the blob is 34 bytes, so 272 single-bit changes are tried.
  for (std::size_t bit = 0; bit < sealed.size() * 8; ++bit) {
    Bytes changed = sealed;
    // Bit 10, for example, flips mask 4 (1 << 2) in byte 1.
    changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    try {
      client.decrypt(changed);
      ADD_FAILURE() << "bit " << bit << " went unnoticed";
    } catch (const VornikEncryptionError& error) {
      // `rfind(prefix, 0) == 0` is a starts-with check.
      ASSERT_EQ(error.message()->rfind("Error decrypting data: ", 0), 0u) << *error.message();
    }
  }
  // 27 bytes is one less than the 28 bytes of nonce and tag together.
  EXPECT_THROW(client.decrypt(Bytes(27)), VornikEncryptionError);  // shorter than nonce and tag
}

TEST_F(VornikEncryptionClientTest, DeletedMasterKeyStaysInUseUntilANewClientGetsANewOne) {
  const VornikEncryptionClient client;
  const Bytes sealed = client.encrypt(bytes("before"));
  client.deleteKey();
  EXPECT_EQ(client.decrypt(client.encrypt(bytes("after"))), bytes("after"));
  // The old blob still opens because this client holds the deleted key in memory.
  EXPECT_EQ(client.decrypt(sealed), bytes("before"));

  // This client finds no stored key, so the manager makes a new one.
  const VornikEncryptionClient next;
  try {
    next.decrypt(sealed);
    FAIL() << "a blob of the old key opened under the new one";
  } catch (const VornikEncryptionError& error) {
    EXPECT_EQ(error.message()->rfind("Error decrypting data: ", 0), 0u);
    // The message carries the manager's description after the prefix.
    EXPECT_GT(error.message()->size(), std::string("Error decrypting data: ").size());
    // No cause is attached, because the client keeps only the description text.
    EXPECT_EQ(error.cause(), nullptr);
  }
}

// RFC 7636, appendix B.
TEST_F(VornikEncryptionClientTest, CodeChallengeIsTheSha256OfTheGivenBytes) {
  const VornikEncryptionClient client;
  const Bytes challenge = client.generateCodeChallenge(bytes("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
  EXPECT_EQ(platform::base64Encode(challenge), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw+cM=");
  // Two verifiers differing shows each call produces fresh random bytes.
  EXPECT_EQ(client.generateCodeVerifier().size(), 32u);
  EXPECT_NE(client.generateCodeVerifier(), client.generateCodeVerifier());
}

TEST_F(VornikEncryptionClientTest, Ed25519KeysSignAndDerive) {
  const VornikEncryptionClient client;
  const auto pair = client.generateEd25519KeyPair();
  ASSERT_EQ(pair->publicKey().size(), 32u);
  ASSERT_EQ(pair->privateKey().size(), 32u);
  EXPECT_FALSE(pair->encryptedPrivateKey().has_value());
  EXPECT_EQ(client.deriveEd25519PublicKeyFromPrivateKeyBytes(pair->privateKey()), pair->publicKey());
  EXPECT_EQ(client.signEd25519(pair->privateKey(), bytes("challenge")).size(), 64u);
  // Keys one byte short of and one byte over the 32-byte size raise Ed25519Error.
  EXPECT_THROW(client.signEd25519(Bytes(31), bytes("challenge")), Ed25519Error);
  EXPECT_THROW(client.deriveEd25519PublicKeyFromPrivateKeyBytes(Bytes(33)), Ed25519Error);
}

TEST_F(VornikEncryptionClientTest, DeletingAMissingBiometricKeySucceeds) {
  const VornikEncryptionClient client;
  EXPECT_NO_THROW(client.deleteBiometricKey("never stored"));
}

// A manager whose selector forms answer what the test sets, recording what they were given.
class ScriptedManager : public VornikEncryptionManager {
 public:
  // A 32-byte key of sevens by default, so construction succeeds unless a test clears `key` or
  // sets `keyError`.
  std::optional<Data> key = Data(Bytes(32, 7));
  std::optional<Error> keyError;
  std::optional<Data> answer;
  std::optional<Error> error;
  std::map<std::string, Data> pair;
  std::vector<std::string> names;
  std::vector<Data> keys;
  // Turns false when any manager call gets a null slot or one that already holds an error.
  bool slotsWereFresh = true;

  std::optional<Data> getEncryptionKeyWithName(const std::string& name, ErrorSlot slot) override {
    names.push_back(name);
    return reply(slot, key, keyError);
  }
  std::optional<Data> encryptDataWithPlainText(const Data&, const Data& withKeyData, ErrorSlot slot) override {
    keys.push_back(withKeyData);
    return reply(slot, answer, error);
  }
  std::optional<Data> decryptDataWithEncryptedData(const Data&, const Data& withKeyData, ErrorSlot slot) override {
    keys.push_back(withKeyData);
    return reply(slot, answer, error);
  }
  // Answers true whatever it is scripted with, so only the slot can make the client raise.
  bool deleteEncryptionKeyWithName(const std::string& name, ErrorSlot slot) override {
    names.push_back(name);
    reply(slot, answer, error);
    return true;
  }
  bool persistBiometricKeyDataWithName(const std::string& name, const Data&, ErrorSlot slot) override {
    names.push_back(name);
    reply(slot, answer, error);
    return true;
  }
  std::optional<Data> getBiometricKeyDataWithName(const std::string& name, ErrorSlot slot) override {
    names.push_back(name);
    return reply(slot, answer, error);
  }
  std::optional<Data> signEd25519WithKey(const Data&, const Data&, ErrorSlot slot) override {
    return reply(slot, answer, error);
  }
  std::optional<Data> deriveEd25519PublicKeyFromPrivateKeyBytesWithPrivateKeyData(const Data&, ErrorSlot slot) override {
    return reply(slot, answer, error);
  }
  std::map<std::string, Data> generateEd25519KeyPair() override { return pair; }

 private:
  // Checks the slot before writing to it, so a slot the client reused across calls would be seen.
  std::optional<Data> reply(ErrorSlot slot, const std::optional<Data>& value, const std::optional<Error>& failure) {
    if (slot == nullptr || slot->has_value()) slotsWereFresh = false;
    if (failure) *slot = failure;
    return value;
  }
};

// Its localized description is "boom", so every expected message is the prefix followed by "boom".
const Error kDescribed("com.example", 5, {{platform::kLocalizedDescriptionKey, std::string("boom")}});

// `ed25519` tells which exception type the operation must raise. Operations without an answer
// return an empty array so every entry fits one call signature.
struct SlotOperation {
  const char* name;
  std::function<Bytes(const VornikEncryptionClient&)> call;
  const char* prefix;
  bool ed25519;
};

std::vector<SlotOperation> slotOperations() {
  return {
      {"encrypt", [](const auto& c) { return c.encrypt({1}); }, "Error encrypting data: ", false},
      {"decrypt", [](const auto& c) { return c.decrypt({1}); }, "Error decrypting data: ", false},
      {"createBiometricKey", [](const auto& c) { c.createBiometricKey("bio", {1}); return Bytes(); },
       "Error creating biometric key: ", false},
      {"retrieveBiometricKey", [](const auto& c) { return c.retrieveBiometricKey("bio"); },
       "Error retrieving biometric key: ", false},
      {"deleteBiometricKey", [](const auto& c) { c.deleteBiometricKey("bio"); return Bytes(); },
       "Error deleting biometric key: ", false},
      {"deleteKey", [](const auto& c) { c.deleteKey(); return Bytes(); }, "Error deleting master key: ", false},
      {"signEd25519", [](const auto& c) { return c.signEd25519({1}, {2}); }, "Error signing challenge: ", true},
      {"deriveEd25519PublicKeyFromPrivateKeyBytes",
       [](const auto& c) { return c.deriveEd25519PublicKeyFromPrivateKeyBytes({1}); }, "Error deriving public key: ",
       true},
  };
}

// Both an answer and an error are scripted, so the error must win over the answer.
TEST(VornikEncryptionClientSlotTest, AnErrorInTheSlotFailsEvenWithAnAnswer) {
  for (const auto& operation : slotOperations()) {
    ScriptedManager manager;
    const VornikEncryptionClient client(manager);
    manager.answer = Data(Bytes{9});
    manager.error = kDescribed;
    try {
      operation.call(client);
      ADD_FAILURE() << operation.name << " succeeded";
    } catch (const VornikEncryptionError& failure) {
      // Reaching this branch for an Ed25519 operation, or the other branch for a non-Ed25519 one,
      // fails the test.
      EXPECT_FALSE(operation.ed25519) << operation.name;
      EXPECT_EQ(failure.message(), std::string(operation.prefix) + "boom") << operation.name;
    } catch (const Ed25519Error& failure) {
      EXPECT_TRUE(operation.ed25519) << operation.name;
      EXPECT_EQ(failure.message(), std::string(operation.prefix) + "boom") << operation.name;
    }
    EXPECT_TRUE(manager.slotsWereFresh) << operation.name;
  }
}

// Nothing is scripted: the answer is absent and the slot stays empty, so each operation must give
// an empty array without raising.
TEST(VornikEncryptionClientSlotTest, AnAbsentAnswerWithAnEmptySlotIsAnEmptyResult) {
  for (const auto& operation : slotOperations()) {
    ScriptedManager manager;
    const VornikEncryptionClient client(manager);
    EXPECT_EQ(operation.call(client), Bytes()) << operation.name;
  }
}

// The error has no localized description entry, so the text is the one the platform builds from
// the error's domain and code.
TEST(VornikEncryptionClientSlotTest, ErrorWithoutOwnDescriptionUsesThePlatformText) {
  ScriptedManager manager;
  const VornikEncryptionClient client(manager);
  manager.error = Error("com.vornik.native.encryption", -25300, {{"BiometricKeyException", std::string("Key not found")}});
  try {
    client.retrieveBiometricKey("bio");
    FAIL();
  } catch (const VornikEncryptionError& failure) {
    EXPECT_EQ(failure.message(),
              "Error retrieving biometric key: The operation couldn\u2019t be completed. "
              "(com.vornik.native.encryption error -25300.)");
  }
}

TEST(VornikEncryptionClientSlotTest, MasterKeyIsFetchedOnceAndPassedToEveryCall) {
  ScriptedManager manager;
  const VornikEncryptionClient client(manager);
  manager.answer = Data(Bytes{1});
  client.encrypt({1});
  client.decrypt({2});
  client.deleteKey();
  // One fetch from the constructor and one deletion by deleteKey; encrypt and decrypt did not
  // fetch the key again.
  EXPECT_EQ(manager.names, (std::vector<std::string>{"VornikMobileMasterKey", "VornikMobileMasterKey"}));
  // Encrypt and decrypt both got the key fetched at construction.
  EXPECT_EQ(manager.keys, (std::vector<Data>{Data(Bytes(32, 7)), Data(Bytes(32, 7))}));
}

TEST(VornikEncryptionClientSlotTest, ConstructionFailsWithoutAMasterKey) {
  const struct {
    const char* name;
    std::optional<Data> key;
    std::optional<Error> error;
    const char* message;
  } cases[] = {
      {"error with a key", Data(Bytes(32)), kDescribed, "Error getting master encryption key: boom"},
      {"error without a key", std::nullopt, kDescribed, "Error getting master encryption key: boom"},
      {"no key and no error", std::nullopt, std::nullopt, "Error getting master encryption key: empty result"},
  };
  for (const auto& c : cases) {
    ScriptedManager manager;
    manager.key = c.key;
    manager.keyError = c.error;
    try {
      VornikEncryptionClient client(manager);
      ADD_FAILURE() << c.name;
    } catch (const VornikEncryptionError& failure) {
      EXPECT_EQ(failure.message(), c.message) << c.name;
    }
  }
}

TEST(VornikEncryptionClientSlotTest, KeyPairNeedsBothEntriesPublicFirst) {
  const struct {
    const char* name;
    std::map<std::string, Data> entries;
    const char* message;
  } cases[] = {
      {"neither", {}, "Missing public key"},
      {"private only", {{"privateKey", Data(Bytes(32, 2))}}, "Missing public key"},
      {"public only", {{"publicKey", Data(Bytes(32, 1))}}, "Missing private key"},
  };
  for (const auto& c : cases) {
    ScriptedManager manager;
    const VornikEncryptionClient client(manager);
    manager.pair = c.entries;
    try {
      client.generateEd25519KeyPair();
      ADD_FAILURE() << c.name;
    } catch (const Ed25519Error& failure) {
      EXPECT_EQ(failure.message(), c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace vornik::sdk::encryption
