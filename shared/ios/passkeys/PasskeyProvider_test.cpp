/*
 * Tests the passkey provider against the platform authenticator and scripted backends. They check
 * that options reach the platform as the texts' bytes together with the immediate option, and that
 * every failure comes out as one PasskeysException with the expected cause. They also check that
 * the current controller and delegate are cleared after a credential but kept after a failure, and
 * that a domain which is not UTF-8 is refused without any prompt or keychain write.
 */
#include "vornik/shared/ios/passkeys/PasskeyProvider.h"

#include <gtest/gtest.h>

#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/security/Keychain.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/shared/ios/passkeys/PasskeyProvider_test_support.h"

namespace vornik::sdk::passkeys {
namespace {

using namespace test;
namespace auth = platform::authservices;

// No backend is installed here, so the simulated device behind the platform authenticator answers
// both requests with its own client data.
TEST_F(PasskeyProviderTest, RegistersAndSignsInWithThePlatformAuthenticator) {
  EXPECT_TRUE(provider_.isSupported());
  EXPECT_EQ(create(provider_, parameters(), kRegistrationOptions),
            R"({"type":"webauthn.create","challenge":"YWJj","origin":"https://login.example.com"})");
  EXPECT_EQ(get(provider_, parameters(false), kAssertionOptions),
            R"({"type":"webauthn.get","challenge":"eHl6","origin":"https://login.example.com"})");
  // Both requests ended with a credential, so the controller and delegate are cleared.
  EXPECT_EQ(provider_.currentController(), nullptr);
  EXPECT_EQ(provider_.currentDelegate(), nullptr);
  EXPECT_TRUE(provider_.isSupported());
}

TEST_F(PasskeyProviderTest, HandsTheTextsBytesAndTheImmediateOptionToThePlatform) {
  // The same checks run once with the immediate option and once without, each with a fresh
  // backend.
  for (const bool prefer : {true, false}) {
    SCOPED_TRACE(prefer);
    auto backend = install(auth::Authorization{registration("{}")});
    EXPECT_EQ(create(provider_, parameters(prefer), kRegistrationOptions), "{}");
    // The cast gives null when the provider sent a request of another kind, and the ASSERT below
    // then stops the iteration.
    const auto* request =
        dynamic_cast<const auth::PlatformPublicKeyCredentialRegistrationRequest*>(backend->requests().at(0).get());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->relyingPartyIdentifier(), "login.example.com");
    EXPECT_EQ(request->challenge(), bytes("abc"));  // the text's bytes, not its Base64 decoding
    // The user id is the options' user.id text taken byte for byte.
    EXPECT_EQ(request->userID(), bytes("dXNlcg"));
    EXPECT_EQ(request->name(), "Ada");
    // The options mask carries kPreferImmediatelyAvailableCredentials only when asked, and 0
    // otherwise.
    EXPECT_EQ(backend->options(), prefer ? auth::kPreferImmediatelyAvailableCredentials : 0u);

    backend = install(auth::Authorization{assertion("{\"x\":1}")});
    EXPECT_EQ(get(provider_, parameters(prefer), R"({"challenge":"YWJj"})"), "{\"x\":1}");
    const auto* assertionRequest =
        dynamic_cast<const auth::PlatformPublicKeyCredentialAssertionRequest*>(backend->requests().at(0).get());
    ASSERT_NE(assertionRequest, nullptr);
    EXPECT_EQ(assertionRequest->challenge(), bytes("YWJj"));
    // The assertion options name no credentials, so the request allows none.
    EXPECT_TRUE(assertionRequest->allowedCredentials().empty());
    EXPECT_EQ(backend->options(), prefer ? auth::kPreferImmediatelyAvailableCredentials : 0u);
  }
}

TEST_F(PasskeyProviderTest, EveryFailureIsOnePasskeysExceptionWithItsCause) {
  // Bad options and domains fail before the platform is asked.
  auto cause = causeOf([&] { create(provider_, parameters(), R"({"challenge":"c","user":{"displayName":"A"}})"); });
  ASSERT_NE(as<serialization::MissingFieldException>(cause), nullptr);
  EXPECT_NE(std::string(as<serialization::MissingFieldException>(cause)->what()).find("id"), std::string::npos);
  // "{" is not JSON, so the serializer fails before any platform request.
  EXPECT_NE(as<serialization::SerializationException>(causeOf([&] { get(provider_, parameters(), "{"); })), nullptr);
  // An empty domain gets no passkey provider from the platform.
  EXPECT_NE(as<platform::IllegalStateException>(causeOf([&] { get(provider_, parameters(true, ""), kAssertionOptions); })),
            nullptr);
  // Null parameters are refused with InvalidArgumentException, still wrapped in PasskeysException.
  EXPECT_NE(as<platform::InvalidArgumentException>(causeOf([&] { get(provider_, nullptr, kAssertionOptions); })),
            nullptr);

  // The platform's own failure, with its description.
  install(auth::authorizationError(auth::AuthorizationErrorCode::Canceled, "No credentials available for login."));
  cause = causeOf([&] { get(provider_, parameters(), kAssertionOptions); });
  // The platform's error reaches the caller as PasskeyAuthorizationFailedError carrying its
  // description unchanged.
  ASSERT_NE(as<PasskeyAuthorizationFailedError>(cause), nullptr);
  EXPECT_EQ(as<PasskeyAuthorizationFailedError>(cause)->message(), "No credentials available for login.");
  const auto failedController = provider_.currentController();
  EXPECT_NE(failedController, nullptr);  // kept after a failure
  EXPECT_NE(provider_.currentDelegate(), nullptr);

  // A credential of the other kind.
  install(auth::Authorization{assertion("{}")});
  // An assertion that answers a registration request is a credential of the other kind and gives
  // IllegalStateException.
  EXPECT_NE(as<platform::IllegalStateException>(causeOf([&] { create(provider_, parameters(), kRegistrationOptions); })),
            nullptr);
  EXPECT_NE(provider_.currentController(), failedController);  // replaced by the next request

  // Client data that is not UTF-8.
  install(auth::Authorization{registration("{\"a\":\"\xFF\"}")});
  // The client data holds byte 0xFF, which is not UTF-8, so the credential is rejected with the
  // fixed message below.
  cause = causeOf([&] { create(provider_, parameters(), kRegistrationOptions); });
  ASSERT_NE(as<InvalidPasskeyCredentialError>(cause), nullptr);
  EXPECT_EQ(as<InvalidPasskeyCredentialError>(cause)->message(),
            "The public key credential type was not of the expected type.");

  // The provider stays usable.
  install(auth::Authorization{registration("{}")});
  EXPECT_EQ(create(provider_, parameters(), kRegistrationOptions), "{}");
}

// Both operations refuse the domain with IllegalStateException before the device prompts, and the
// keychain query finds no item at all.
TEST_F(PasskeyProviderTest, ADomainThatIsNotUtf8IsRefusedBeforeAnyPromptAndStoresNothing) {
  // The platform authenticator answers: nothing scripted.
  const auto domain = std::string("login.\xFF.example.com");
  EXPECT_NE(as<platform::IllegalStateException>(
                causeOf([&] { create(provider_, parameters(true, domain), kRegistrationOptions); })),
            nullptr);
  EXPECT_NE(as<platform::IllegalStateException>(causeOf([&] { get(provider_, parameters(true, domain), kAssertionOptions); })),
            nullptr);
  EXPECT_EQ(device_->promptCount(), 0);
  // MatchLimit::All with no other attribute matches any item, so kStatusItemNotFound proves
  // nothing was stored.
  platform::security::ItemQuery anyItem;
  anyItem.matchLimit = platform::security::MatchLimit::All;
  EXPECT_EQ(platform::security::itemCopyMatching(anyItem, nullptr), platform::security::kStatusItemNotFound);
}

}  // namespace
}  // namespace vornik::sdk::passkeys
