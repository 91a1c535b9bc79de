/*
 * Tests the PKCE client over the real encryption manager, the real platform store in a temporary
 * application container, and the io dispatcher. A manager subclass can fix the verifier's random
 * bytes, so one test can compare the pair with known expected values. build() recreates the
 * clients over the same store, as a restarted application would. A pair written under a replaced
 * master key is then read back and must fail.
 */
#include "vornik/shared/common/pkce/PKCEClient.h"

#include <gtest/gtest.h>

#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/crypto/Sha256.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/shared/common/data/VornikError.h"
#include "vornik/shared/common/persistence/VornikPersistenceClient.h"
#include "vornik/shared/common/utils/StringExt.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::pkce {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::async::runBlocking;

// The real manager, except that the code-verifier bytes may be fixed by the test.
class VerifierManager : public native::VornikEncryptionManager {
 public:
  // When set, these bytes are returned in place of random ones; the other manager calls stay real.
  std::optional<Bytes> verifierBytes;
  platform::Data generateCodeVerifier() override {
    return verifierBytes ? platform::Data(*verifierBytes) : VornikEncryptionManager::generateCodeVerifier();
  }
};

class PKCEClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setApplicationContainerForTesting(container_.path());
    // The store is made once per test and kept across build(), so values written by earlier
    // clients remain.
    store_ = std::make_shared<persistence::VornikPlatformPersistenceClient>("PKCE");
    build();
  }
  void TearDown() override { platform::setApplicationContainerForTesting({}); }

  // A client on the current master key, as the next start of the application would build it.
  void build() {
    // The same manager serves every rebuilt encryption client; after deleteKey the next one starts
    // on a new master key.
    encryption_ = std::make_shared<encryption::VornikEncryptionClient>(manager_);
    persistence_ = std::make_shared<persistence::VornikPersistenceClient>(platform::dispatch::ioDispatcher(),
                                                                          encryption_, store_);
    client_ = std::make_shared<PKCEClient>(encryption_, persistence_);
  }
  template <class T>
  T run(asio::awaitable<T> task) {
    return runBlocking(platform::dispatch::ioDispatcher(), std::move(task));
  }

  testing::TemporaryFolder container_;
  VerifierManager manager_;
  std::shared_ptr<persistence::VornikPlatformPersistenceClient> store_;
  std::shared_ptr<encryption::VornikEncryptionClient> encryption_;
  std::shared_ptr<persistence::VornikPersistenceClient> persistence_;
  std::shared_ptr<PKCEClient> client_;
};

bool isUrlSafe(const std::string& text) {
  // True only for letters, digits, '-' and '_', so padding '=' or the standard alphabet's '+' and
  // '/' fail it.
  return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
}

TEST_F(PKCEClientTest, CreatedPairIsS256OfAFreshVerifierAndIsStored) {
  const data::PKCECodePair pair = run(client_->create());
  EXPECT_EQ(pair.verifier().size(), 43u);
  EXPECT_EQ(pair.challenge().size(), 43u);
  EXPECT_TRUE(isUrlSafe(pair.verifier())) << pair.verifier();
  EXPECT_TRUE(isUrlSafe(pair.challenge())) << pair.challenge();
  const Bytes ascii(pair.verifier().begin(), pair.verifier().end());
  const auto digest = platform::crypto::sha256(ascii);
  // Recomputes the challenge independently: SHA-256 of the verifier's ASCII bytes, through the
  // same encoding.
  EXPECT_EQ(pair.challenge(), utils::vornikUrlEncode(platform::base64Encode(digest.data(), digest.size())));

  // Each half is stored as the Base64 text of its sealed JSON: 100 characters.
  for (const char* key : {kPKCECodeChallengeKey, kPKCECodeVerifierKey}) {
    const auto stored = store_->getData(key);
    ASSERT_TRUE(stored.has_value()) << key;
    // Same arithmetic as any 43-character text: 45 bytes of JSON sealed into 73 to 75 bytes, which
    // take 100 Base64 characters.
    EXPECT_EQ(stored->size(), 100u) << key;
    EXPECT_TRUE(platform::base64Decode(*stored).has_value()) << key;
  }
  EXPECT_EQ(run(client_->retrieve()), pair);
  // A fresh random verifier makes a different pair.
  EXPECT_NE(run(client_->create()), pair);  // a new pair replaces the stored one
}

// RFC 7636, appendix B.
TEST_F(PKCEClientTest, KnownVerifierBytesGiveTheRfcPair) {
  // Fixed verifier bytes make create() deterministic, so the whole pair can be compared.
  manager_.verifierBytes = Bytes{116, 24,  223, 180, 151, 153, 224, 37, 79, 250, 96,  125, 216, 173, 187, 186,
                                 22,  212, 37,  77,  105, 214, 191, 240, 91, 88,  5,   88,  83,  132, 141, 121};
  EXPECT_EQ(run(client_->create()), data::PKCECodePair("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
                                                       "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
}

TEST_F(PKCEClientTest, RetrieveAnswersOnlyACompletePair) {
  EXPECT_EQ(run(client_->retrieve()), std::nullopt);
  run(client_->create());
  run(client_->revoke());
  EXPECT_EQ(store_->getData(kPKCECodeChallengeKey), std::nullopt);
  EXPECT_EQ(store_->getData(kPKCECodeVerifierKey), std::nullopt);
  EXPECT_EQ(run(client_->retrieve()), std::nullopt);

  run(client_->create());
  // Removes only the verifier, directly in the store, to leave half a pair.
  store_->removeData(kPKCECodeVerifierKey);
  const auto challenge = store_->getData(kPKCECodeChallengeKey);
  EXPECT_EQ(run(client_->retrieve()), std::nullopt);
  EXPECT_EQ(store_->getData(kPKCECodeChallengeKey), challenge);  // a partial pair is left as it is
}

TEST_F(PKCEClientTest, PairUnderAReplacedMasterKeyFailsUntilRevoked) {
  run(client_->create());
  encryption_->deleteKey();
  build();  // a new master key
  try {
    // retrieve reads the challenge first, so the error names the challenge key.
    run(client_->retrieve());
    FAIL() << "read under another key";
  } catch (const data::VornikSDKError& error) {
    EXPECT_EQ(error.message(), "Error retrieving data for key `PKCE_CODE_CHALLENGE`");
  }
  // revoke only removes keys and decrypts nothing, so it clears a pair that can no longer be read.
  run(client_->revoke());
  EXPECT_EQ(run(client_->retrieve()), std::nullopt);
  const auto pair = run(client_->create());
  EXPECT_EQ(run(client_->retrieve()), pair);
}

}  // namespace
}  // namespace vornik::sdk::pkce
