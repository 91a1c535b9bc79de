/*
 * Tests URL host extraction and session creation for the telemetry run. extractHost is checked
 * against a table of URLs and one very long one. CreateSessionTest makes sessions and checks where
 * the masked 32-byte device key ends up: in the keychain under kDeviceKeyService and
 * kDeviceKeyDefaultsKey, and not in the user defaults. The cases cover reusing a stored key,
 * moving a Base64 key out of the defaults, replacing unreadable keys, and wiping key material when
 * a session finishes. They also cover keeping a legacy key in the defaults while a
 * FakeKeychainStore refuses to take it.
 */
#include "vornik/telemetry/run/TelemetryRun.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <variant>

#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/PropertyListSerialization.h"
#include "vornik/platform/foundation/UserDefaults.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/platform/security/Keychain.h"
#include "vornik/telemetry/run/TelemetryTestSupport.h"
#include "vornik/testing/FakeKeychainStore.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::dfp {
namespace {

TEST(ExtractHostTest, TakesTheHostOfAUrl) {
  struct Case {
    const char* url;
    const char* host;
  };
  const Case cases[] = {
      {/*url=*/"https://www.telemetry.example.com/submit/v2", /*host=*/"telemetry.example.com"},
      {/*url=*/"telemetry.example.com", /*host=*/"telemetry.example.com"},
      {/*url=*/"http://127.0.0.1:8443/submit", /*host=*/"127.0.0.1:8443"},
      {/*url=*/"https://dfp.example.org", /*host=*/"dfp.example.org"},
      {/*url=*/"", /*host=*/""},
      // Only slashes: no host.
      {/*url=*/"/", /*host=*/""},
      {/*url=*/"//dfp.example.org/x", /*host=*/"dfp.example.org"},
      // A part that leaves nothing for the host is given back to the host.
      {/*url=*/"http:///submit", /*host=*/"http:"},
      {/*url=*/"https://www./submit", /*host=*/"www."},
      {/*url=*/"https://www.", /*host=*/"www."},
      {/*url=*/"ftp://dfp.example.org/x", /*host=*/"ftp:"},
      {/*url=*/"wwwhost.example.org", /*host=*/"wwwhost.example.org"},
  };
  // Streaming the URL names the failing case in the message.
  for (const Case& c : cases) EXPECT_EQ(extractHost(c.url), c.host) << c.url;
}

TEST(ExtractHostTest, AnswersForAVeryLongUrl) {
  // Checks that a one-million-character host comes back whole once the scheme and path are
  // stripped.
  const std::string host(1'000'000, 'a');
  EXPECT_EQ(extractHost("https://" + host + "/submit"), host);
}

class CreateSessionTest : public ::testing::Test {
 protected:
  std::shared_ptr<DfpSession> makeSession() {
    return createSession(std::string("https://127.0.0.1:1/submit"), std::string("token"), nullptr);
  }
  // The masked key kept in the keychain.
  static std::optional<platform::security::Bytes> keychainKey() {
    // Reads through the platform keychain functions; any status other than success counts as no
    // stored key.
    platform::security::ItemQuery query;
    query.service = std::string(kDeviceKeyService);
    query.account = std::string(kDeviceKeyDefaultsKey);
    query.returnData = true;
    platform::security::ItemResult result;
    if (platform::security::itemCopyMatching(query, &result) != platform::security::kStatusSuccess) return std::nullopt;
    // std::get throws std::bad_variant_access if the result holds something other than bytes,
    // which fails the test.
    return std::get<platform::security::Bytes>(result);
  }
  static void deleteKeychainKey() {
    platform::security::ItemQuery query;
    query.service = std::string(kDeviceKeyService);
    query.account = std::string(kDeviceKeyDefaultsKey);
    platform::security::itemDelete(query);
  }
  static std::optional<platform::PropertyListValue> defaultsValue() {
    return platform::UserDefaults::standardUserDefaults()->objectForKey(kDeviceKeyDefaultsKey);
  }

  vornik::testing::TemporaryApplicationContainer container_;
};

TEST_F(CreateSessionTest, AbsentUrlOrTokenMakesNoSession) {
  EXPECT_EQ(createSession(std::nullopt, std::string("token"), nullptr), nullptr);
  EXPECT_EQ(createSession(std::string("https://a.example/submit"), std::nullopt, nullptr), nullptr);
  // A session that is refused must not create a device key as a side effect.
  EXPECT_FALSE(keychainKey());
}

TEST_F(CreateSessionTest, StoresTheDeviceKeyOnceInTheKeychainAndReadsItBack) {
  const auto first = makeSession();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->host, "127.0.0.1:1");
  const auto stored = keychainKey();
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 32u);
  // Stored masked, and nothing in the user defaults.
  EXPECT_FALSE(std::equal(stored->begin(), stored->end(), first->devicePrivateKey.begin()));
  EXPECT_FALSE(defaultsValue());

  const auto second = makeSession();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->devicePublicKey, first->devicePublicKey);
  EXPECT_EQ(second->sharedSecret, first->sharedSecret);
  // The second session reads the stored key instead of making a new one, so the public key, shared
  // secret and keychain bytes all match.
  EXPECT_EQ(keychainKey(), stored);
}

TEST_F(CreateSessionTest, MovesAKeyKeptInTheUserDefaultsToTheKeychain) {
  const auto first = makeSession();
  ASSERT_NE(first, nullptr);
  const auto masked = keychainKey();
  ASSERT_TRUE(masked);
  // As an earlier version kept it: the masked key as Base64 text under "_cache".
  deleteKeychainKey();
  platform::UserDefaults::standardUserDefaults()->setObject(
      std::string(platform::base64Encode(std::string(masked->begin(), masked->end()))), kDeviceKeyDefaultsKey);

  const auto moved = makeSession();
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->devicePublicKey, first->devicePublicKey);
  EXPECT_EQ(keychainKey(), masked);
  // The move keeps the same masked bytes and removes the defaults entry.
  EXPECT_FALSE(defaultsValue());
}

TEST_F(CreateSessionTest, ReplacesAStoredKeyThatCannotBeReadBack) {
  const auto defaults = platform::UserDefaults::standardUserDefaults();
  // Each value must be rejected. The 31- and 33-byte cases show that well-formed Base64 text is
  // still refused when it does not decode to exactly 32 bytes.
  const platform::PropertyListValue corrupt[] = {
      std::string(""),                                  // empty
      std::string("not base64 at all!"),                // not Base64
      std::string(platform::base64Encode(std::string(31, 'k'))),  // 31 bytes
      std::string(platform::base64Encode(std::string(33, 'k'))),  // 33 bytes
      std::int64_t{42},                                 // not a text
      platform::Data(std::vector<std::uint8_t>{0x01, 0x02}),  // data, not a text
  };
  for (const auto& value : corrupt) {
    // Clearing the keychain on each pass makes the defaults value the only candidate key.
    deleteKeychainKey();
    defaults->setObject(value, kDeviceKeyDefaultsKey);
    const auto session = makeSession();
    ASSERT_NE(session, nullptr);
    const auto stored = keychainKey();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 32u);
    EXPECT_FALSE(defaultsValue());
    // The replacement is the key that later runs read back.
    const auto again = makeSession();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->devicePublicKey, session->devicePublicKey);
  }
  // A keychain item that is not a key is replaced too.
  deleteKeychainKey();
  platform::security::ItemQuery item;
  item.service = std::string(kDeviceKeyService);
  item.account = std::string(kDeviceKeyDefaultsKey);
  // Five bytes cannot be a 32-byte key, so this item must be overwritten with a readable key.
  item.valueData = platform::security::Bytes(5, 0x01);
  ASSERT_EQ(platform::security::itemAdd(item), platform::security::kStatusSuccess);
  const auto session = makeSession();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(keychainKey());
  EXPECT_EQ(keychainKey()->size(), 32u);
}

TEST_F(CreateSessionTest, AFinishedSessionEndsOnceAndKeepsNoKeyMaterial) {
  // The reference service is reached over HTTPS, so the HTTP engine is given the test CA file
  // before the run submits.
  platform::net::HttpEngine::shared().setExtraCaFile(
      vornik::testing::TestCertificateAuthority::shared().caCertificateFile());
  vornik::testing::ReferenceTelemetryService service;
  std::promise<std::string> answer;
  const auto session = createSession(service.submitUrl(), std::string("token"),
                                     [&answer](const std::string& text) { answer.set_value(text); });
  ASSERT_NE(session, nullptr);
  // The session is finished at once. Its key, shared secret and cipher state must be wiped, and
  // the second call below must change nothing.
  finishSession(*session);
  // Stalled script completions may keep the session: it holds no key, secret or cipher state.
  EXPECT_TRUE(session->finished);
  EXPECT_TRUE(session->devicePrivateKey.empty());
  EXPECT_TRUE(session->sharedSecret.empty());
  // The cipher state S must equal a value-initialized object of its own type.
  EXPECT_EQ(session->record.cipher.S, decltype(session->record.cipher.S){});
  finishSession(*session);  // a second end (a late main script, the deadline) does nothing

  // Blocks until the result callback fires; its text must be the id that the service recorded for
  // the only submission.
  const std::string id = answer.get_future().get();
  const auto submissions = service.submissions();
  ASSERT_EQ(submissions.size(), 1u);
  EXPECT_EQ(submissions[0].telemetryId, id);
}

// The masked device key that `keychain` holds, if any.
std::optional<platform::security::Bytes> heldKey(platform::security::KeychainStore& keychain) {
  // Same query as keychainKey, but through the given KeychainStore, so it sees the
  // FakeKeychainStore installed for a case.
  platform::security::ItemQuery query;
  query.service = std::string(kDeviceKeyService);
  query.account = std::string(kDeviceKeyDefaultsKey);
  query.returnData = true;
  platform::security::ItemResult result;
  if (keychain.itemCopyMatching(query, &result) != platform::security::kStatusSuccess) return std::nullopt;
  return std::get<platform::security::Bytes>(result);
}

TEST_F(CreateSessionTest, AnEarlierKeyThatCannotBeMovedIsUsedAndKeptForTheNextRun) {
  using Operation = vornik::testing::FakeKeychainStore::Operation;
  // Three ways the move can fail: the add is refused while the store is busy, the add fails, or
  // the read fails. In each case the session must still use the legacy key.
  const struct {
    const char* name;
    Operation operation;
    platform::security::OSStatus status;
  } kCases[] = {
      {/*name=*/"store busy", /*operation=*/Operation::Add, /*status=*/platform::security::kStatusInteractionNotAllowed},
      {/*name=*/"write fails", /*operation=*/Operation::Add, /*status=*/platform::security::kStatusIO},
      {/*name=*/"read fails", /*operation=*/Operation::CopyMatching, /*status=*/platform::security::kStatusIO},
  };
  const auto defaults = platform::UserDefaults::standardUserDefaults();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto keychain = std::make_shared<vornik::testing::FakeKeychainStore>();
    // Sends device-key storage to this case's fake for one iteration; the destructor sets the
    // store back to nullptr.
    const test::ScopedDeviceKeyStore store(keychain);
    // An earlier version's key: made here, then taken out of the keychain into the defaults.
    const auto original = makeSession();
    ASSERT_NE(original, nullptr);
    const auto masked = heldKey(*keychain);
    ASSERT_TRUE(masked);
    platform::security::ItemQuery item;
    item.service = std::string(kDeviceKeyService);
    item.account = std::string(kDeviceKeyDefaultsKey);
    // Turns the new key into a legacy one: it is taken out of the keychain and its Base64 text is
    // put in the defaults.
    ASSERT_EQ(keychain->itemDelete(item), platform::security::kStatusSuccess);
    const std::string legacy = platform::base64Encode(std::string(masked->begin(), masked->end()));
    defaults->setObject(legacy, kDeviceKeyDefaultsKey);

    // From here the chosen operation returns c.status until the fault is cleared below.
    keychain->failWith(c.operation, c.status);
    const auto refused = makeSession();
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->devicePublicKey, original->devicePublicKey);
    // The legacy entry stays in the defaults, so a later run can try the move again.
    EXPECT_EQ(defaultsValue(), platform::PropertyListValue(legacy));
    keychain->failWith(c.operation, std::nullopt);
    // The failed attempt left nothing in the keychain.
    EXPECT_FALSE(heldKey(*keychain));

    const auto moved = makeSession();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->devicePublicKey, original->devicePublicKey);
    EXPECT_EQ(heldKey(*keychain), masked);
    // With the fault cleared, the next session completes the move: same public key, the same
    // masked bytes in the keychain, and nothing left in the defaults.
    EXPECT_FALSE(defaultsValue());
  }
}

}  // namespace
}  // namespace vornik::dfp
