// The browser flow in a real browser window (WebKitGTK) against a local identity provider. Needs
// a display (run under xvfb-run); without one the tests skip.
#include "vornik/shared/ios/oauth/OAuthProvider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/authservices/WebAuthenticationSession.h"
#include "vornik/platform/crypto/Sha256.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/platform/webkit/WebView.h"
#include "vornik/shared/common/data/PublicTokenInfo.h"
#include "vornik/shared/common/data/VornikDispatchers.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/oauth/OAuthStartParameters.h"
#include "vornik/shared/common/persistence/VornikPersistenceClient.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/shared/common/pkce/PKCEClient.h"
#include "vornik/shared/common/utils/StringExt.h"
#include "vornik/testing/FakeOAuthServer.h"
#include "vornik/testing/TestCertificateAuthority.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::oauth {
namespace {

namespace auth = platform::authservices;

// Not a timing assertion: only keeps a broken engine from hanging the run.
constexpr auto kSafetyNet = std::chrono::seconds(60);
// Passed to the provider as its package name, and therefore its callback scheme, and to each
// FakeOAuthServer, so the two agree on the scheme that ends the session.
constexpr const char kScheme[] = "com.example.app";

// Only checks that either variable is set, not that the display can actually be reached.
bool hasDisplay() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

// The build's browser, watched: keeps the window it opened and the main-frame loads it reports.
class WatchedBrowserBackend final : public auth::WebAuthenticationBackend {
 public:
  // One main-frame load reported by the browser: its URL and, if it failed, the platform error.
  struct Load {
    std::string url;
    std::optional<platform::Error> failure;
  };

  // The real browser is opened through the build's default backend, but the LoadObserver passed in
  // is dropped and replaced by one that records each load. That observer runs on the browser's
  // thread, so it appends under mutex_ and wakes nextLoad with notify_all.
  std::shared_ptr<auth::WebAuthenticationBrowser> open(const auth::WebAuthenticationRequest& request, Finish finish,
                                                       LoadObserver) override {
    auto browser = auth::defaultWebAuthenticationBackend()->open(request, std::move(finish),
                                                                 [this](const std::string& url, const auto& failure) {
                                                                   const std::lock_guard lock(mutex_);
                                                                   loads_.push_back({url, failure});
                                                                   changed_.notify_all();
                                                                 });
    const std::lock_guard lock(mutex_);
    // The window is kept so tests can run script in it or close it as a user would.
    browser_ = browser;
    return browser;
  }

  // Loads come out first in, first out, and each is taken once. If none arrives within kSafetyNet
  // (60 s), this throws instead of blocking the test forever.
  Load nextLoad() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kSafetyNet, [this] { return !loads_.empty(); })) {
      throw std::runtime_error("the browser never finished a load");
    }
    Load load = std::move(loads_.front());
    loads_.pop_front();
    return load;
  }

  // Null until the first open; tests call it only after nextLoad has shown that a window exists.
  std::shared_ptr<auth::WebAuthenticationBrowser> browser() {
    const std::lock_guard lock(mutex_);
    return browser_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Load> loads_;
  std::shared_ptr<auth::WebAuthenticationBrowser> browser_;
};

class OAuthBrowserFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test skips before installing anything, so TearDown's resets act on state that was never
    // changed.
    if (!hasDisplay()) GTEST_SKIP() << "no display: run under xvfb-run";
    // The HTTP engine is made to trust the test certificate authority so that FakeOAuthServer's
    // HTTPS pages load; TearDown removes it again.
    platform::net::HttpEngine::shared().setExtraCaFile(testing::TestCertificateAuthority::shared().caCertificateFile());
    auth::setWebAuthenticationBackend(browser_);
    auto store = std::make_shared<persistence::VornikPlatformPersistenceClient>("OAuthBrowserFlow");
    auto encryption = std::make_shared<encryption::VornikEncryptionClient>(manager_);
    pkce_ = std::make_shared<pkce::PKCEClient>(
        encryption, std::make_shared<persistence::VornikPersistenceClient>(platform::dispatch::ioDispatcher(),
                                                                           encryption, store));
    // The encryption client is shared by the provider and the PKCE client, so the verifier read
    // back in the first test is the one kept for this flow.
    provider_ = std::make_shared<OAuthProvider>(kScheme, encryption);
  }
  void TearDown() override {
    auth::setWebAuthenticationBackend(nullptr);
    platform::net::HttpEngine::shared().setExtraCaFile(std::nullopt);
  }

  // Starts a Google sign-in on `baseUrl`; the result arrives in the future.
  std::future<OAuthResult> signIn(const std::string& baseUrl) {
    // The promise is held by a shared_ptr because the completion callback can run after signIn has
    // returned and must keep the promise alive.
    auto promise = std::make_shared<std::promise<OAuthResult>>();
    auto future = promise->get_future();
    platform::async::runWithCompletion<OAuthResult>(
        platform::dispatch::ioDispatcher(),
        provider_->getOAuthToken(std::make_shared<OAuthStartParameters>(), pkce_, createVornikDispatchers(),
                                 OAuthProviderType::GOOGLE, baseUrl, publicToken_),
        [promise](std::optional<OAuthResult> result, std::exception_ptr error) {
          // An exception becomes an Error holding its description, so the future always receives a
          // value and waitFor never sees an exception.
          promise->set_value(result ? *result : OAuthResult(Error(platform::describeException(error))));
        });
    return future;
  }

  static OAuthResult waitFor(std::future<OAuthResult>& result) {
    // Throws after kSafetyNet rather than waiting forever on a flow that never ends.
    if (result.wait_for(kSafetyNet) != std::future_status::ready) throw std::runtime_error("the flow never ended");
    return result.get();
  }

  void submit(const std::string& user, const std::string& password) {
    // Runs the fake provider's sign-in script in the window's web view, ignoring its completion; a
    // window must already be open and loaded, which is why tests call nextLoad first.
    browser_->browser()->webView()->evaluateJavaScript(testing::FakeOAuthServer::signInScript(user, password), nullptr);
  }

  testing::TemporaryApplicationContainer container_;
  native::VornikEncryptionManager manager_;
  std::shared_ptr<pkce::PKCEClient> pkce_;
  std::shared_ptr<OAuthProvider> provider_;
  std::shared_ptr<const data::PublicTokenInfo> publicToken_ =
      std::make_shared<data::PublicTokenInfo>("public-token-test-1", true);
  std::shared_ptr<WatchedBrowserBackend> browser_ = std::make_shared<WatchedBrowserBackend>();
};

TEST_F(OAuthBrowserFlowTest, SigningInOnTheProvidersPageAnswersItsTokenForTheKeptVerifier) {
  testing::FakeOAuthServer server(kScheme);
  auto result = signIn(server.startUrl());
  // Waiting for the sign-in page to load before submitting makes sure the script runs on that page
  // and not on a blank view.
  const auto page = browser_->nextLoad();
  ASSERT_FALSE(page.failure.has_value()) << page.failure->toString();
  submit("ada", "secret");

  const auto answer = waitFor(result);
  const auto* token = std::get_if<ClassicToken>(&answer);
  ASSERT_NE(token, nullptr) << toString(answer);
  // The server maps the issued token back to the public token it received in the start URL.
  EXPECT_EQ(server.publicTokenOfToken(token->token()), "public-token-test-1");
  // The challenge the provider received is the S256 of the verifier that the PKCE client kept.
  const auto pair = platform::async::runBlocking(platform::dispatch::ioDispatcher(), pkce_->retrieve());
  ASSERT_TRUE(pair.has_value());
  const auto digest =
      platform::crypto::sha256(std::vector<std::uint8_t>(pair->verifier().begin(), pair->verifier().end()));
  // The challenge is URL-encoded on the provider's side because base64 can contain '+', '/' and
  // '=', which a query string would otherwise alter.
  EXPECT_EQ(server.challengeOfToken(token->token()),
            utils::vornikUrlEncode(platform::base64Encode(digest.data(), digest.size())));
}

TEST_F(OAuthBrowserFlowTest, ARedirectWithoutTokenAnswersNoToken) {
  testing::FakeOAuthServer server(kScheme);
  auto result = signIn(server.startUrl());
  ASSERT_FALSE(browser_->nextLoad().failure.has_value());
  // The user "no-token" makes the fake server redirect to the callback scheme without a token.
  submit("no-token", "");
  EXPECT_EQ(waitFor(result), OAuthResult(Error("No token could be found in the bundle")));
}

TEST_F(OAuthBrowserFlowTest, ClosingTheWindowCancels) {
  testing::FakeOAuthServer server(kScheme);
  auto result = signIn(server.startUrl());
  ASSERT_FALSE(browser_->nextLoad().failure.has_value());
  // Closing the window stands for the user dismissing it; the session reports the CanceledLogin
  // error, whose localized text becomes the Error.
  browser_->browser()->close();
  const auto cancelled = auth::webAuthenticationSessionError(auth::WebAuthenticationSessionErrorCode::CanceledLogin);
  EXPECT_EQ(waitFor(result), OAuthResult(Error(cancelled.localizedDescription())));
}

TEST_F(OAuthBrowserFlowTest, ARefusedConnectionShowsTheErrorUntilTheUserClosesTheWindow) {
  std::string unreachable;
  {
    // The server exists only inside this block, so its start URL points at a port nobody listens
    // on once the block ends.
    testing::FakeOAuthServer stopped(kScheme);
    unreachable = stopped.startUrl();
  }
  auto result = signIn(unreachable);
  const auto load = browser_->nextLoad();
  ASSERT_TRUE(load.failure.has_value());
  // A failed load does not end the session: the window stays open with the error until it is
  // closed.
  EXPECT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::timeout);  // still open
  browser_->browser()->close();
  const auto cancelled = auth::webAuthenticationSessionError(auth::WebAuthenticationSessionErrorCode::CanceledLogin);
  EXPECT_EQ(waitFor(result), OAuthResult(Error(cancelled.localizedDescription())));
}

TEST_F(OAuthBrowserFlowTest, APageWhoseAuthorityNobodyTrustsDoesNotLoad) {
  // Issued by an authority of its own, neither the system's nor the HTTP engine's extra one.
  const testing::TestCertificateAuthority stranger;
  // The server presents a certificate from the stranger authority, which is never added to the
  // HTTP engine's trusted files.
  testing::FakeOAuthServer server(kScheme, stranger.serverIdentity());
  auto result = signIn(server.startUrl());
  const auto load = browser_->nextLoad();
  ASSERT_TRUE(load.failure.has_value());
  browser_->browser()->close();
  // Only the Error case is checked; the message depends on how the browser reports the refused
  // certificate.
  EXPECT_TRUE(std::holds_alternative<Error>(waitFor(result)));
}

}  // namespace
}  // namespace vornik::sdk::oauth
