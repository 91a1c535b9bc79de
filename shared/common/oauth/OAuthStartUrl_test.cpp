/*
 * Tests the start-URL builder against a real PKCE client over encrypted platform storage. Each
 * expected URL is predicted exactly by reading back the challenge the client stored. Table cases
 * check which optional pairs appear, in what order and how they are form-encoded. Other tests
 * cover a base URL with port, query and fragment, a new pair on each call, and an unparsable base
 * URL. A last test checks what the B2B parameter types carry over when converted to plain OAuth
 * parameters.
 */
#include "vornik/shared/common/oauth/OAuthStartUrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/authservices/WebAuthenticationSession.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/data/PublicTokenInfo.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/oauth/B2BOAuthStartParameters.h"
#include "vornik/shared/common/oauth/OAuthStartParameters.h"
#include "vornik/shared/common/persistence/VornikPersistenceClient.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/shared/common/pkce/PKCEClient.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::oauth {
namespace {

using Params = data::InsertionOrderedMap<std::string, std::string>;

// Each test builds its own encryption manager, storage and PKCE client in SetUp.
class OAuthStartUrlTest : public ::testing::Test {
 protected:
  // One encryption client serves both the PKCE client and its persistence client, so values sealed
  // on save can be opened on retrieve.
  void SetUp() override {
    auto store = std::make_shared<persistence::VornikPlatformPersistenceClient>("OAuthStartUrl");
    auto encryption = std::make_shared<encryption::VornikEncryptionClient>(manager_);
    pkce_ = std::make_shared<pkce::PKCEClient>(
        encryption, std::make_shared<persistence::VornikPersistenceClient>(platform::dispatch::ioDispatcher(),
                                                                           encryption, store));
  }

  std::string build(const OAuthStartParameters& parameters, const std::string& baseUrl = "https://api.test/oauth/google/start") {
    return platform::async::runBlocking(platform::dispatch::ioDispatcher(),
                                        generateOAuthStartUrl("com.example.app", baseUrl, token_, parameters, *pkce_));
  }

  // The challenge the PKCE client holds now.
  std::string challenge() {
    // Read after build(), so it matches the challenge in the URL just built.
    return platform::async::runBlocking(platform::dispatch::ioDispatcher(), pkce_->retrieve())->challenge();
  }

  testing::TemporaryApplicationContainer container_;
  native::VornikEncryptionManager manager_;
  std::shared_ptr<pkce::PKCEClient> pkce_;
  // Every expected URL starts its query with this token as public_token.
  data::PublicTokenInfo token_{"public-token-test-1", true};
};

// Every case shares the prefix up to the challenge; only the text after it varies.
TEST_F(OAuthStartUrlTest, AddsOnlyPresentNonEmptyParametersInOrderFormEncoded) {
  struct Case {
    const char* name;
    OAuthStartParameters parameters;
    const char* expectedAfterChallenge;
  };
  // Insertion order matters: "prompt" and then "hint" appear in that order, while the empty
  // "empty" entry is dropped.
  Params providerParams;
  providerParams.put("prompt", "select account");
  providerParams.put("empty", "");
  providerParams.put("hint", "a&b=c");
  // The "everything" case shows blanks becoming '+', ':', '/', '?', '=' and '&' percent-encoded,
  // and the duration of 30 never appearing. The second case shows an empty redirect and an empty
  // scope list both vanishing.
  const Case cases[] = {
      {"nothing set", OAuthStartParameters(), ""},
      {"empty login redirect and empty scope list",
       OAuthStartParameters(/*loginRedirectUrl=*/"", /*signupRedirectUrl=*/std::nullopt,
                            /*customScopes=*/std::vector<std::string>{}),
       ""},
      {"everything",
       OAuthStartParameters(/*loginRedirectUrl=*/"https://host.test/in?x=1",
                            /*signupRedirectUrl=*/"https://host.test/up",
                            /*customScopes=*/std::vector<std::string>{"openid", "email"}, providerParams,
                            /*oauthAttachToken=*/"attach", /*sessionDurationMinutes=*/30),
       "&login_redirect_url=com.example.app%3A%2F%2Foauth%3Furl%3Dhttps%3A%2F%2Fhost.test%2Fin%3Fx%3D1"
       "&signup_redirect_url=com.example.app%3A%2F%2Foauth%3Furl%3Dhttps%3A%2F%2Fhost.test%2Fup"
       "&custom_scopes=openid+email&oauth_attach_token=attach"
       "&provider_prompt=select+account&provider_hint=a%26b%3Dc"},
      {"one scope holding a blank travels like two scopes",
       OAuthStartParameters(std::nullopt, std::nullopt, std::vector<std::string>{"openid email"}),
       "&custom_scopes=openid+email"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The challenge is read after the build, so the expectation uses the pair that this call
    // stored.
    const std::string url = build(c.parameters);
    EXPECT_EQ(url, "https://api.test/oauth/google/start?public_token=public-token-test-1&code_challenge=" +
                       challenge() + c.expectedAfterChallenge);
  }
}

TEST_F(OAuthStartUrlTest, KeepsTheBaseQueryAndMakesANewPairEachTime) {
  // A port, an existing query and a fragment are all kept, and the new pairs land between
  // "existing=1" and "#frag".
  const std::string first = build(OAuthStartParameters(), "https://api.test:8443/start?existing=1#frag");
  const std::string firstChallenge = challenge();
  EXPECT_EQ(first, "https://api.test:8443/start?existing=1&public_token=public-token-test-1&code_challenge=" +
                       firstChallenge + "#frag");
  const std::string second = build(OAuthStartParameters(), "https://api.test:8443/start?existing=1#frag");
  // A second build stores a different challenge, and the second URL carries that new one.
  EXPECT_NE(challenge(), firstChallenge);
  EXPECT_NE(second.find(challenge()), std::string::npos);
}

TEST_F(OAuthStartUrlTest, ABaseUrlThatIsNoUrlFails) {
  // The blank in the host makes parsing fail, which the builder raises as
  // InvalidArgumentException.
  EXPECT_THROW(build(OAuthStartParameters(), "https://bad host/"), platform::InvalidArgumentException);
}

// A minimal provider whose pointer identity the conversion test can compare.
struct StartUrlTestPresenter final : platform::authservices::WebAuthenticationPresentationContextProviding {
  platform::authservices::PresentationAnchor presentationAnchorForWebAuthenticationSession(
      platform::authservices::WebAuthenticationSession&) override {
    return platform::authservices::Window::create();
  }
};

// Conversion keeps only the OAuth presentation provider. Redirects, scopes, provider parameters,
// attach token and duration come out absent, and the Apple provider is null.
TEST(B2BStartParametersTest, CarryOnlyThePresentationContextProvider) {
  Params params;
  params.put("k", "v");
  const auto presenter = std::make_shared<StartUrlTestPresenter>();
  const B2BOAuthStartParameters full("in", "up", "org", "slug", std::vector<std::string>{"s"}, params, 5, presenter);
  const auto converted = full.toOAuthStartParameters();
  EXPECT_EQ(converted->oauthPresentationContextProvider(), presenter);
  EXPECT_FALSE(converted->loginRedirectUrl() || converted->signupRedirectUrl() || converted->customScopes() ||
               converted->providerParams() || converted->oauthAttachToken() || converted->sessionDurationMinutes());
  EXPECT_EQ(converted->applePresentationContextProvider(), nullptr);
  // SSO parameters convert without their login redirect, while the connection id stays readable on
  // the SSO object.
  const B2BSSOStartParameters sso("connection", "in", "up", 5);
  EXPECT_FALSE(sso.toOAuthStartParameters()->loginRedirectUrl().has_value());
  EXPECT_EQ(B2BOAuthDiscoveryStartParameters("d", std::nullopt, std::nullopt, presenter)
                .toOAuthStartParameters()
                ->oauthPresentationContextProvider(),
            presenter);
  EXPECT_EQ(sso.connectionId(), "connection");
}

}  // namespace
}  // namespace vornik::sdk::oauth
