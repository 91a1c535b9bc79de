/*
 * Exercises OAuthProvider against two installed backends: a browser that jumps straight to a
 * callback URL chosen by the test, and a simulated Sign in with Apple service. Both backends are
 * installed process-wide in SetUp and cleared in TearDown, so each test sees only its own. Every
 * flow runs to completion through runBlocking on the I/O dispatcher. Afterwards a test checks the
 * requests the backends recorded, the PKCE pair the client kept, or the provider's current Apple
 * delegate and controller. The cases cover the browser flow's start URL and token decoding, its
 * error messages, mapping an Apple credential to an IDToken with the raw nonce, and refusing or
 * cancelling a concurrent Apple flow.
 */
#include "vornik/shared/ios/oauth/OAuthProvider.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/authservices/AuthorizationController.h"
#include "vornik/platform/authservices/WebAuthenticationSession.h"
#include "vornik/platform/crypto/Sha256.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/shared/common/data/PublicTokenInfo.h"
#include "vornik/shared/common/data/VornikDispatchers.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/oauth/OAuthStartParameters.h"
#include "vornik/shared/common/persistence/VornikPersistenceClient.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/shared/common/pkce/PKCEClient.h"
#include "vornik/shared/ios/oauth/DefaultPresenterContext.h"
#include "vornik/testing/SimulatedAppleIDBackend.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::oauth {
namespace {

namespace auth = platform::authservices;
using platform::async::runBlocking;

// A browser that is sent to the callback URL the test chose as soon as it opens, or opens nothing.
class InstantBrowserBackend final : public auth::WebAuthenticationBackend {
 public:
  // Every request is recorded under the lock before anything else happens. With no callbackURL
  // set, open returns null, which is how the session learns that no browser could open; the
  // provider answers that as Error "No supported browser was found on this device". Otherwise
  // finish is called synchronously with the URL and no error, so the session's outcome is already
  // known when open returns.
  std::shared_ptr<auth::WebAuthenticationBrowser> open(const auth::WebAuthenticationRequest& request, Finish finish,
                                                       LoadObserver) override {
    const std::lock_guard lock(mutex);
    requests.push_back(request);
    if (!callbackURL) return nullptr;
    finish(*callbackURL, std::nullopt);
    // A non-null browser marks the open as successful. Closed has nothing to close, because finish
    // has already run.
    return std::make_shared<Closed>();
  }

  struct Closed final : auth::WebAuthenticationBrowser {
    void close() override {}
    std::shared_ptr<platform::webkit::WebView> webView() const override { return nullptr; }
  };

  // Guards requests and the read of callbackURL, since open runs on the thread the session is
  // started on (the main dispatcher, per the provider's contract) while the test thread sets and
  // reads them.
  std::mutex mutex;
  std::optional<std::string> callbackURL;
  // One entry per open call, in call order, so requests[1] is the second flow of a test.
  std::vector<auth::WebAuthenticationRequest> requests;
};

class OAuthProviderTest : public ::testing::Test {
 protected:
  // Both backends are installed before the provider is made. The PKCE client shares the provider's
  // encryption client and keeps its pair in a store named "OAuthProvider" inside the temporary
  // application container.
  void SetUp() override {
    auth::setWebAuthenticationBackend(browser_);
    auth::setAuthorizationBackend(apple_);
    auto store = std::make_shared<persistence::VornikPlatformPersistenceClient>("OAuthProvider");
    encryption_ = std::make_shared<encryption::VornikEncryptionClient>(manager_);
    pkce_ = std::make_shared<pkce::PKCEClient>(
        encryption_, std::make_shared<persistence::VornikPersistenceClient>(platform::dispatch::ioDispatcher(),
                                                                            encryption_, store));
    provider_ = std::make_shared<OAuthProvider>("com.example.app", encryption_);
  }
  // Resetting the global backends to null keeps later tests, including
  // DefaultPresenterContextTest, from reaching objects that are destroyed along with this fixture.
  void TearDown() override {
    auth::setWebAuthenticationBackend(nullptr);
    auth::setAuthorizationBackend(nullptr);
  }

  // Each call builds a fresh, empty OAuthStartParameters, so no presenter is given and every flow
  // uses its own DefaultPresenterContext. The flow uses the fixture's PKCE client and the public
  // token "public-token-test-1".
  asio::awaitable<OAuthResult> token(OAuthProviderType type, std::string baseUrl = "https://api.test/start") {
    return provider_->getOAuthToken(std::make_shared<OAuthStartParameters>(), pkce_, dispatchers_, type,
                                    std::move(baseUrl), publicToken_);
  }
  // Blocks the test thread until the flow has finished on the I/O dispatcher.
  OAuthResult run(asio::awaitable<OAuthResult> task) {
    return runBlocking(platform::dispatch::ioDispatcher(), std::move(task));
  }

  testing::TemporaryApplicationContainer container_;
  native::VornikEncryptionManager manager_;
  std::shared_ptr<encryption::VornikEncryptionClient> encryption_;
  std::shared_ptr<pkce::PKCEClient> pkce_;
  std::shared_ptr<OAuthProvider> provider_;
  std::shared_ptr<const data::VornikDispatchers> dispatchers_ = createVornikDispatchers();
  std::shared_ptr<const data::PublicTokenInfo> publicToken_ =
      std::make_shared<data::PublicTokenInfo>("public-token-test-1", true);
  std::shared_ptr<InstantBrowserBackend> browser_ = std::make_shared<InstantBrowserBackend>();
  std::shared_ptr<testing::SimulatedAppleIDBackend> apple_ = std::make_shared<testing::SimulatedAppleIDBackend>();
};

TEST_F(OAuthProviderTest, BrowserFlowOpensTheStartUrlAndAnswersTheCallbackToken) {
  // "tok%2B1" is answered as "tok+1", showing that the token query value is percent-decoded.
  // GOOGLE and GITHUB both take the browser flow.
  browser_->callbackURL = "com.example.app://oauth?token=tok%2B1";
  EXPECT_EQ(run(token(OAuthProviderType::GOOGLE)), OAuthResult(ClassicToken("tok+1")));
  EXPECT_EQ(run(token(OAuthProviderType::GITHUB)), OAuthResult(ClassicToken("tok+1")));
  ASSERT_EQ(browser_->requests.size(), 2u);
  // retrieve answers the pair kept by the most recent flow, so its challenge is the one sent in
  // requests[1].
  const auto pair = runBlocking(platform::dispatch::ioDispatcher(), pkce_->retrieve());
  // The start URL is the base URL plus "?public_token=" and the public token, then
  // "&code_challenge=" and the challenge.
  EXPECT_EQ(browser_->requests[1].url,
            "https://api.test/start?public_token=public-token-test-1&code_challenge=" + pair->challenge());
  EXPECT_EQ(browser_->requests[1].callbackURLScheme, "com.example.app");
  // Each flow without a presenter of its own presents over a new window.
  EXPECT_NE(browser_->requests[0].anchor, nullptr);
  // The two anchors differ because each flow without a presenter gets a new window from
  // DefaultPresenterContext (see the test at the end of this file).
  EXPECT_NE(browser_->requests[0].anchor, browser_->requests[1].anchor);

  EXPECT_EQ(run(provider_->startBrowserFlow("https://sso.test/start?x=1", std::make_shared<OAuthStartParameters>(),
                                            dispatchers_)),
            OAuthResult(ClassicToken("tok+1")));
  // startBrowserFlow sends the URL exactly as given, with no public token or challenge appended.
  EXPECT_EQ(browser_->requests.back().url, "https://sso.test/start?x=1");
}

TEST_F(OAuthProviderTest, BrowserFlowFailuresBecomeErrorResults) {
  // With no callback URL set, InstantBrowserBackend::open returns null, so the session cannot
  // start.
  browser_->callbackURL = std::nullopt;  // no browser can open
  EXPECT_EQ(run(token(OAuthProviderType::GOOGLE)), OAuthResult(Error("No supported browser was found on this device")));
  // A callback that carries only a state parameter has no token to read.
  browser_->callbackURL = "com.example.app://oauth?state=1";
  EXPECT_EQ(run(token(OAuthProviderType::GOOGLE)), OAuthResult(Error("No token could be found in the bundle")));
  // The space in the host makes the base URL invalid; the message quotes the URL.
  EXPECT_EQ(run(token(OAuthProviderType::GOOGLE, "https://bad host")),
            OAuthResult(Error("Invalid base URL: https://bad host")));
  EXPECT_EQ(run(provider_->startBrowserFlow("not a url", std::make_shared<OAuthStartParameters>(), dispatchers_)),
            OAuthResult(Error("No OAuth URI could be found in the bundle")));
  // A null PKCE client on a browser-flow type is answered as Error rather than raised.
  EXPECT_EQ(run(provider_->getOAuthToken(std::make_shared<OAuthStartParameters>(), nullptr, dispatchers_,
                                         OAuthProviderType::GOOGLE, "https://api.test", publicToken_)),
            OAuthResult(Error("The PKCE client is null")));
}

// The expected names show how the name parts (given, middle, family) are joined: parts that are
// present are joined with single spaces, absent parts are skipped, and empty parts are kept. For
// example, {"", "M", "C"} gives " M C", {"A", "", "C"} gives "A  C", and Name{} or no name at all
// gives "".
TEST_F(OAuthProviderTest, SignInWithAppleAnswersTheCredentialWithTheRawNonce) {
  struct Case {
    const char* name;
    std::function<void(testing::SimulatedAppleIDBackend&)> script;
    std::function<bool(const OAuthResult&)> expected;
  };
  using Name = auth::PersonNameComponents;
  auto isIdToken = [](const char* token, const char* name) {
    return [=](const OAuthResult& result) {
      const auto* id = std::get_if<IDToken>(&result);
      return id != nullptr && id->token() == token && id->name() == name;
    };
  };
  auto isError = [](const char* message) {
    return [=](const OAuthResult& result) { return result == OAuthResult(Error(message)); };
  };
  const Case cases[] = {
      {"given and family name", [](auto& b) { b.answerWithCredential("jwt", Name{"Ada", std::nullopt, "Lovelace"}); },
       isIdToken("jwt", "Ada Lovelace")},
      {"all three parts", [](auto& b) { b.answerWithCredential("jwt", Name{"A", "B", "C"}); }, isIdToken("jwt", "A B C")},
      {"no full name", [](auto& b) { b.answerWithCredential("jwt", std::nullopt); }, isIdToken("jwt", "")},
      {"a full name without parts", [](auto& b) { b.answerWithCredential("jwt", Name{}); }, isIdToken("jwt", "")},
      {"only a middle name", [](auto& b) { b.answerWithCredential("jwt", Name{std::nullopt, "M", std::nullopt}); },
       isIdToken("jwt", "M")},
      {"three empty parts", [](auto& b) { b.answerWithCredential("jwt", Name{"", "", ""}); }, isIdToken("jwt", "  ")},
      {"empty given name", [](auto& b) { b.answerWithCredential("jwt", Name{"", "M", "C"}); },
       isIdToken("jwt", " M C")},
      {"empty middle name", [](auto& b) { b.answerWithCredential("jwt", Name{"A", "", "C"}); },
       isIdToken("jwt", "A  C")},
      {"empty given name, no middle name", [](auto& b) { b.answerWithCredential("jwt", Name{"", std::nullopt, "C"}); },
       isIdToken("jwt", " C")},
      {"no identity token", [](auto& b) { b.answerWithCredential(std::nullopt, std::nullopt); },
       isError("Missing authorization credential ID token")},
      {"credential of another kind", [](auto& b) { b.answerWithOtherCredential(); },
       isError("Invalid authorization credential")},
      {"user cancels", [](auto& b) { b.answerWithUserCancellation(); },
       isError("The operation couldn't be completed. The user canceled the request.")},
  };
  // The same provider serves every case, so each case also shows that the provider accepts a new
  // Apple flow once the previous one has ended, whatever its outcome.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(*apple_);
    // The PKCE client and base URL are not read for APPLE.
    const auto result = run(provider_->getOAuthToken(std::make_shared<OAuthStartParameters>(), nullptr, dispatchers_,
                                                     OAuthProviderType::APPLE, "not a url", nullptr));
    EXPECT_TRUE(c.expected(result)) << toString(result);
    // Both must be null after success, failure or user cancellation alike, or the next case would
    // be refused as already in progress.
    EXPECT_EQ(provider_->currentAppleController(), nullptr);
    EXPECT_EQ(provider_->currentAppleDelegate(), nullptr);
  }
  const auto seen = apple_->seen();
  // The backend records one request per case, including the cases that fail.
  ASSERT_EQ(seen.size(), std::size(cases));
  EXPECT_EQ(seen[0].scopes, (std::vector<std::string>{"email", "full_name"}));

  apple_->answerWithCredential("jwt", std::nullopt);
  const auto result = std::get<IDToken>(run(token(OAuthProviderType::APPLE)));
  // The raw nonce is 64 lower-case hexadecimal digits.
  EXPECT_EQ(result.nonce().size(), 64u);
  EXPECT_EQ(result.nonce().find_first_not_of("0123456789abcdef"), std::string::npos);
  const auto digest = platform::crypto::sha256(std::vector<std::uint8_t>(result.nonce().begin(), result.nonce().end()));
  // The request carries the raw nonce hashed rather than the raw nonce itself: base64 of the
  // SHA-256 of its characters.
  EXPECT_EQ(apple_->seen().back().nonce, platform::base64Encode(digest.data(), digest.size()));
  // The 32-byte digest base64-encodes to ceil(32/3) = 11 groups of 4 characters, which is 44
  // characters including one '=' of padding.
  EXPECT_EQ(apple_->seen().back().nonce->size(), 44u);
  EXPECT_FALSE(runBlocking(platform::dispatch::ioDispatcher(), pkce_->retrieve()).has_value());  // no pair made
}

TEST_F(OAuthProviderTest, WithoutASignInWithAppleServiceTheFlowAnswersTheDevicesError) {
  // With no authorization backend installed, the platform's own error text becomes the flow's
  // Error.
  auth::setAuthorizationBackend(nullptr);
  EXPECT_EQ(run(token(OAuthProviderType::APPLE)), OAuthResult(Error("No part of this platform handles the request.")));
}

TEST_F(OAuthProviderTest, CancellingTheCallerCancelsTheControllerAndASecondFlowIsRefusedMeanwhile) {
  // The simulated service withholds its answer, so the first flow stays waiting and keeps its
  // controller registered.
  apple_->holdUntilReleased();
  std::promise<OAuthResult> first;
  auto job = platform::async::runWithCompletion<OAuthResult>(
      platform::dispatch::ioDispatcher(), token(OAuthProviderType::APPLE),
      [&first](std::optional<OAuthResult> result, std::exception_ptr error) {
        // A raised exception would show up with a "raised: " prefix; the expected value therefore
        // shows that the cancellation was turned into an Error instead of being raised.
        first.set_value(result ? *result : OAuthResult(Error("raised: " + platform::describeException(error))));
      });
  // Waiting for the request ensures the controller is registered before the second flow is tried.
  apple_->waitForRequests(1);
  ASSERT_NE(provider_->currentAppleController(), nullptr);

  EXPECT_EQ(run(token(OAuthProviderType::APPLE)),
            OAuthResult(Error("A Sign in with Apple flow is already in progress")));
  EXPECT_NE(provider_->currentAppleController(), nullptr);  // the waiting flow keeps its controller

  // Cancelling the job makes the provider send cancel to the waiting controller and clear its
  // current controller.
  job.cancel();
  EXPECT_EQ(first.get_future().get(), OAuthResult(Error("The task was cancelled")));
  EXPECT_EQ(provider_->currentAppleController(), nullptr);
  // Once released, the backend answers the held request and records that it was cancelled.
  apple_->release();
  apple_->waitForAnswers(1);
  EXPECT_TRUE(apple_->seen().front().cancelled);  // the controller was cancelled
  // A new flow is accepted, so cancellation freed the single Apple flow slot.
  apple_->answerWithCredential("jwt", std::nullopt);
  EXPECT_TRUE(std::holds_alternative<IDToken>(run(token(OAuthProviderType::APPLE))));
}

// Two calls on the same context both answer non-null anchors that differ from each other, which is
// what gives each browser flow in this file its own window.
TEST(DefaultPresenterContextTest, AnswersANewWindowOnEveryCall) {
  DefaultPresenterContext context;
  auto controller = auth::AuthorizationController::create({auth::AppleIDProvider().createRequest()});
  const auto first = context.presentationAnchorForAuthorizationController(*controller);
  const auto second = context.presentationAnchorForAuthorizationController(*controller);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace vornik::sdk::oauth
