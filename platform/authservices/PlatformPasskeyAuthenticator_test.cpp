/*
 * Tests passkey registration and sign-in end to end, driving an AuthorizationController over a
 * simulated biometry device and a provider for "login.example.com". The fixture gives each test a
 * fresh temporary application container, installs the simulated device, and makes the provider.
 * perform() runs one request and blocks until the delegate hears the first outcome. The tests
 * check the WebAuthn client data, credential sizes, error codes and texts, and the keychain record
 * layout. They also check that stored records are read whatever their JSON layout, that bad
 * relying party ids are refused, and how cancellation races are handled. A last test cross-checks
 * both ceremonies with an external Node WebAuthn verifier.
 */
#include "vornik/platform/authservices/PlatformPasskeyAuthenticator.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>

#include "vornik/platform/authservices/AuthorizationController.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/security/Keychain.h"
#include "vornik/testing/SimulatedBiometryDevice.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::platform::authservices {
namespace {

using testing::ScopedAuthenticationDevice;
using testing::SimulatedBiometryDevice;
using Outcome = std::variant<Authorization, Error>;

// Wraps the bytes of a string as Data without any encoding; asText below is its inverse, used to
// compare client data JSON and user IDs as text.
Data text(std::string_view value) { return Data(value.data(), value.size()); }
std::string asText(const Data& data) { return std::string(data.vector().begin(), data.vector().end()); }

// Turns standard Base64 into the unpadded URL-safe form that WebAuthn uses for challenges and ids.
// For example, "xyz?" encodes to "eHl6Pw==", which becomes "eHl6Pw", the challenge expected in the
// sign-in client data.
std::string base64Url(const Data& data) {
  std::string value = base64Encode(data.vector());
  std::replace(value.begin(), value.end(), '+', '-');
  std::replace(value.begin(), value.end(), '/', '_');
  // When there is no '=', find returns end() and the erase removes nothing.
  value.erase(std::find(value.begin(), value.end(), '='), value.end());
  return value;
}

// Keeps only the first completion, whether success or error, in a promise. Later calls only bump
// the counter, because a second set_value on the promise would throw. calls() therefore shows a
// duplicate delivery, such as a late answer after cancel.
class RecordingDelegate final : public AuthorizationControllerDelegate {
 public:
  void authorizationControllerDidCompleteWithAuthorization(AuthorizationController&,
                                                           const Authorization& authorization) override {
    if (calls_++ == 0) outcome_.set_value(authorization);
  }
  void authorizationControllerDidCompleteWithError(AuthorizationController&, const Error& error) override {
    if (calls_++ == 0) outcome_.set_value(error);
  }
  // Blocks until the first completion arrives. A std::future can be read only once, so each
  // delegate yields one outcome.
  Outcome outcome() { return future_.get(); }
  int calls() const { return calls_.load(); }

 private:
  std::atomic<int> calls_{0};
  std::promise<Outcome> outcome_;
  // Declared after outcome_, so the promise exists when this initializer takes its future.
  std::future<Outcome> future_ = outcome_.get_future();
};

// Builds a controller for the single request, attaches a fresh recording delegate and starts it
// with the given options (0 by default). It then waits for the first outcome.
Outcome perform(std::shared_ptr<const AuthorizationRequest> request, RequestOptions options = 0) {
  auto controller = AuthorizationController::create({std::move(request)});
  auto delegate = std::make_shared<RecordingDelegate>();
  controller->setDelegate(delegate);
  controller->performRequestsWithOptions(options);
  return delegate->outcome();
}

class PlatformPasskeyAuthenticatorTest : public ::testing::Test {
 protected:
  // The streamed Error is evaluated only when the expectation fails, that is, when the outcome
  // holds an Error. The cast yields null if the credential is of another type, and callers assert
  // non-null.
  std::shared_ptr<const PublicKeyCredentialRegistration> registerPasskey(const std::string& challenge) {
    auto outcome = perform(provider_->createCredentialRegistrationRequest(text(challenge), "Ada", text("user-1")));
    EXPECT_TRUE(std::holds_alternative<Authorization>(outcome)) << std::get<Error>(outcome).toString();
    return std::dynamic_pointer_cast<const PublicKeyCredentialRegistration>(std::get<Authorization>(outcome).credential);
  }
  std::shared_ptr<const PublicKeyCredentialAssertion> assertPasskey(const std::string& challenge) {
    // Sign-in here passes kPreferImmediatelyAvailableCredentials, unlike the plain perform() calls
    // in the failure tests.
    auto outcome = perform(provider_->createCredentialAssertionRequest(text(challenge)),
                           kPreferImmediatelyAvailableCredentials);
    EXPECT_TRUE(std::holds_alternative<Authorization>(outcome)) << std::get<Error>(outcome).toString();
    return std::dynamic_pointer_cast<const PublicKeyCredentialAssertion>(std::get<Authorization>(outcome).credential);
  }

  // Members are built in declaration order: the folder exists before the container setting points
  // at it, and the device exists before installed_ installs it. They are torn down in reverse.
  testing::TemporaryFolder container_;
  testing::ScopedApplicationContainer containerSetting_{container_.path()};
  std::shared_ptr<SimulatedBiometryDevice> device_ = std::make_shared<SimulatedBiometryDevice>();
  ScopedAuthenticationDevice installed_{device_};
  std::shared_ptr<PlatformPublicKeyCredentialProvider> provider_ =
      PlatformPublicKeyCredentialProvider::create("login.example.com");
};

// Registration with "abc" and then sign-in with "xyz?" on the same device. Each ceremony prompts
// once, so the device counts 2 prompts.
TEST_F(PlatformPasskeyAuthenticatorTest, RegistersAndSignsInWithWebAuthnClientData) {
  const auto registration = registerPasskey("abc");
  ASSERT_NE(registration, nullptr);
  EXPECT_EQ(asText(registration->rawClientDataJSON()),
            R"({"type":"webauthn.create","challenge":"YWJj","origin":"https://login.example.com"})");
  // A freshly made credential ID is 16 bytes long.
  EXPECT_EQ(registration->credentialID().length(), 16u);
  EXPECT_EQ(device_->lastPrompt()->reason, "Save a passkey for login.example.com");

  const auto assertion = assertPasskey("xyz?");
  ASSERT_NE(assertion, nullptr);
  EXPECT_EQ(asText(assertion->rawClientDataJSON()),
            R"({"type":"webauthn.get","challenge":"eHl6Pw","origin":"https://login.example.com"})");
  EXPECT_EQ(assertion->credentialID(), registration->credentialID());
  EXPECT_EQ(asText(assertion->userID()), "user-1");
  // 37 bytes is WebAuthn authenticator data with no attested credential: a 32-byte rpId hash, 1
  // flags byte and a 4-byte sign counter.
  EXPECT_EQ(assertion->rawAuthenticatorData().length(), 37u);
  EXPECT_EQ(device_->promptCount(), 2);
}

TEST_F(PlatformPasskeyAuthenticatorTest, FailuresAsThePlatformReportsThem) {
  // One failing sign-in per case. The case chooses whether a passkey is registered first, whether
  // a passcode is set, and how the user answers the prompt. It also gives the expected code and
  // description.
  struct Case {
    const char* name;
    bool registerFirst;
    bool passcode;
    SimulatedBiometryDevice::Answer answer;
    AuthorizationErrorCode code;
    const char* description;
  };
  const Case cases[] = {
      {"no passkey yet", /*registerFirst=*/false, /*passcode=*/true, SimulatedBiometryDevice::Answer::Approve,
       AuthorizationErrorCode::Canceled, "No credentials available for login."},
      {"user cancels", true, true, SimulatedBiometryDevice::Answer::Cancel, AuthorizationErrorCode::Canceled,
       "The user canceled the request."},
      {"user not verified", true, true, SimulatedBiometryDevice::Answer::Refuse, AuthorizationErrorCode::Failed,
       "The user could not be verified."},
      {"no passcode", true, false, SimulatedBiometryDevice::Answer::Approve, AuthorizationErrorCode::Failed,
       "Passkeys need a device passcode."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own temporary container, which overrides the fixture's for this
    // iteration, so a passkey registered by an earlier case is not carried over.
    const testing::TemporaryFolder container;
    const testing::ScopedApplicationContainer containerSetting(container.path());
    // Resets the device to approve with a passcode, whatever the previous case left, so that the
    // optional registration succeeds.
    device_->setAnswer(SimulatedBiometryDevice::Answer::Approve);
    device_->setPasscodeSet(true);
    if (c.registerFirst) {
      ASSERT_NE(registerPasskey("c"), nullptr);
    }
    // Only now are the case's answer and passcode state applied, so they affect just the sign-in.
    device_->setAnswer(c.answer);
    device_->setPasscodeSet(c.passcode);
    const auto outcome = perform(provider_->createCredentialAssertionRequest(text("c")));
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    const auto& error = std::get<Error>(outcome);
    EXPECT_EQ(error.domain(), kAuthorizationErrorDomain);
    // A missing passkey and a cancelled prompt both report Canceled; the description is what tells
    // them apart.
    EXPECT_EQ(error.code(), static_cast<std::int64_t>(c.code));
    EXPECT_EQ(error.localizedDescription(), c.description);
  }
}

// The provider accepts only a bare domain in valid UTF-8. It refuses an empty id, blanks, a
// scheme, a path, quotes, backslashes, control characters and each kind of malformed UTF-8 listed.
// It accepts a hyphenated multi-label name and a correctly encoded "é" (C3 A9).
TEST(PlatformPublicKeyCredentialProviderTest, RefusesIdentifiersThatAreNoDomain) {
  for (const char* bad : {"", "a b", "https://example.com", "example.com/x", "a\"b", "a\\b", "a\nb",
                          "\xFF.example.com",        // no UTF-8 lead byte
                          "caf\xC3.example.com",     // a sequence cut short
                          "\xC0\xAE.example.com",     // an overlong form
                          "\xED\xA0\x80.example.com"}) {  // a surrogate
    EXPECT_EQ(PlatformPublicKeyCredentialProvider::create(bad), nullptr) << bad;
  }
  EXPECT_NE(PlatformPublicKeyCredentialProvider::create("sub-1.example.co.uk"), nullptr);
  EXPECT_NE(PlatformPublicKeyCredentialProvider::create("caf\xC3\xA9.example"), nullptr);
  // The controller refuses an empty request list and a null request.
  EXPECT_EQ(AuthorizationController::create({}), nullptr);
  EXPECT_EQ(AuthorizationController::create({nullptr}), nullptr);
}

// A backend whose sheet stays up until the test lets it answer.
class HeldBackend final : public AuthorizationBackend {
 public:
  // Reports the options it was given, then blocks until the test releases it. It ignores the
  // cancel flag, so its empty assertion always arrives after cancellation has already been
  // reported.
  Outcome perform(const std::vector<std::shared_ptr<const AuthorizationRequest>>&, RequestOptions options,
                  const std::atomic<bool>&) override {
    options_.set_value(options);
    release_.get_future().wait();
    return Authorization{std::make_shared<const PublicKeyCredentialAssertion>(Data(), Data(), Data(), Data(), Data())};
  }
  std::promise<RequestOptions> options_;
  std::promise<void> release_;
};

// Cancels while the backend is still holding the request. The delegate must get Canceled once and
// must never get the backend's later Authorization.
TEST(AuthorizationControllerTest, CancelReportsCanceledOnceAndDropsTheLateAnswer) {
  auto backend = std::make_shared<HeldBackend>();
  setAuthorizationBackend(backend);
  auto controller = AuthorizationController::create(
      {PlatformPublicKeyCredentialProvider::create("example.com")->createCredentialAssertionRequest(text("c"))});
  auto delegate = std::make_shared<RecordingDelegate>();
  controller->setDelegate(delegate);
  controller->performRequests();
  // Waiting for the options proves the backend is already running on another thread before
  // cancel(); performRequests() passes 0.
  EXPECT_EQ(backend->options_.get_future().get(), 0u);
  controller->cancel();
  const auto outcome = delegate->outcome();
  ASSERT_TRUE(std::holds_alternative<Error>(outcome));
  EXPECT_EQ(std::get<Error>(outcome).code(), static_cast<std::int64_t>(AuthorizationErrorCode::Canceled));
  // The weak pointer shows when the running performance lets go of the controller. That happens
  // only after the released backend has returned its late answer.
  const std::weak_ptr<AuthorizationController> performing = controller;
  controller.reset();
  backend->release_.set_value();
  // The performance holds its controller until it ended; the late answer reached nobody.
  while (!performing.expired()) std::this_thread::yield();
  // A count of 1 shows that the late Authorization was not delivered.
  EXPECT_EQ(delegate->calls(), 1);
  // Restores the default backend so later tests do not use the held one.
  setAuthorizationBackend(nullptr);
}

// Every passkey item of the keychain, as stored.
std::vector<security::ItemAttributes> storedPasskeys() {
  // No service or account is set, so the query matches every item, returning both attributes and
  // data.
  security::ItemQuery query;
  query.returnAttributes = true;
  query.returnData = true;
  query.matchLimit = security::MatchLimit::All;
  security::ItemResult result;
  // Any status other than success, including finding nothing, gives an empty list.
  if (security::itemCopyMatching(query, &result) != security::kStatusSuccess) return {};
  return std::get<std::vector<security::ItemAttributes>>(std::move(result));
}

// The record is keyed by "vornik.platform.passkey:" plus the relying party id. Its value is
// compact JSON with the keys in sorted order. "dXNlci0x" is the Base64 of "user-1", and "MH" is
// how the key bytes 30 7x begin in Base64.
TEST_F(PlatformPasskeyAuthenticatorTest, KeepsTheStoredLayout) {
  ASSERT_NE(registerPasskey("c"), nullptr);
  const auto items = storedPasskeys();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].service, "vornik.platform.passkey:login.example.com");
  const std::string stored(items[0].valueData->begin(), items[0].valueData->end());
  EXPECT_TRUE(std::regex_match(stored, std::regex(R"(\{"name":"Ada","privateKey":"MH[A-Za-z0-9+/]+=*","userID":"dXNlci0x"\})")))
      << stored;
}

// Stored records are outside input: any JSON writer's layout of the fields reads, anything else is
// passed over or refused with an error.
TEST_F(PlatformPasskeyAuthenticatorTest, ReadsTheStoredRecordInAnyLayoutOfItsFields) {
  // Rewrites the single stored record with each layout in turn and checks the sign-in outcome.
  ASSERT_NE(registerPasskey("c"), nullptr);
  const auto items = storedPasskeys();
  ASSERT_EQ(items.size(), 1u);
  const std::string stored(items[0].valueData->begin(), items[0].valueData->end());
  std::smatch match;
  // Captures the Base64 private key so the cases can rebuild records around the same key.
  ASSERT_TRUE(std::regex_search(stored, match, std::regex(R"re("privateKey":"([^"]+)")re")));
  const std::string key = match[1];
  // The same key with every character a writer may escape escaped: "/" as "\/", "+" and the first
  // letter as \u escapes.
  ASSERT_EQ(key[0], 'M');  // a SEC 1 key starts with the bytes 30 77
  std::string escapedKey = "\\u004D";
  for (const char c : key.substr(1)) escapedKey += c == '/' ? "\\/" : c == '+' ? "\\u002B" : std::string(1, c);
  enum class Outcome { SignsIn, NoPasskey, Unreadable };
  const struct {
    const char* name;
    std::string record;
    Outcome outcome;
  } cases[] = {
      {/*name=*/"as stored", /*record=*/stored, /*outcome=*/Outcome::SignsIn},
      {"blanks and another key order",
       "{\n  \"userID\" : \"dXNlci0x\",\n\t\"privateKey\" : \"" + key + "\" ,\r\n  \"name\":\"Ada\"\n}\n",
       Outcome::SignsIn},
      {"escapes", R"({"name":"\u0041da","privateKey":")" + escapedKey + R"(","userID":"dXNlci0x","extra":[1,{}]})",
       Outcome::SignsIn},
      {"a byte-order mark", "\xEF\xBB\xBF" + stored, Outcome::SignsIn},
      {"no user id", R"({"name":"Ada","privateKey":")" + key + R"("})", Outcome::NoPasskey},
      {"a key that is no text", R"({"name":"Ada","privateKey":1,"userID":"dXNlci0x"})", Outcome::NoPasskey},
      {"cut short", stored.substr(0, stored.size() - 2), Outcome::NoPasskey},
      {"not JSON", "privateKey", Outcome::NoPasskey},
      {"a key that is not Base64", R"({"privateKey":"*","userID":"dXNlci0x"})", Outcome::Unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    security::ItemQuery query;
    // Service and account pick out the one registered item, whose data is replaced in place on
    // every iteration.
    query.service = items[0].service;
    query.account = items[0].account;
    security::ItemUpdate update;
    update.valueData = secretCopy(std::span(reinterpret_cast<const std::uint8_t*>(c.record.data()), c.record.size()));
    ASSERT_EQ(security::itemUpdate(query, update), security::kStatusSuccess);
    // Plain sign-in without options, as in the failure test.
    const auto outcome = perform(provider_->createCredentialAssertionRequest(text("c")));
    if (c.outcome == Outcome::SignsIn) {
      ASSERT_TRUE(std::holds_alternative<Authorization>(outcome)) << std::get<Error>(outcome).toString();
      const auto assertion =
          std::dynamic_pointer_cast<const PublicKeyCredentialAssertion>(std::get<Authorization>(outcome).credential);
      EXPECT_EQ(asText(assertion->userID()), "user-1");
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    EXPECT_EQ(std::get<Error>(outcome).localizedDescription(), c.outcome == Outcome::NoPasskey
                                                                   ? "No credentials available for login."
                                                                   : "The stored passkey cannot be read");
  }
}

TEST_F(PlatformPasskeyAuthenticatorTest, AnIdThatIsNotUtf8IsRefusedBeforeAnyPrompt) {
  // Requests made without the provider, which would refuse the id.
  const std::string id = "login.\xFF.example.com";
  // Built directly, bypassing the provider's id check, so the authenticator's own check is what is
  // tested.
  const std::shared_ptr<const AuthorizationRequest> requests[] = {
      std::make_shared<PlatformPublicKeyCredentialRegistrationRequest>(id, text("c"), "Ada", text("user-1")),
      std::make_shared<PlatformPublicKeyCredentialAssertionRequest>(id, text("c")),
  };
  for (const auto& request : requests) {
    const auto outcome = perform(request);
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    EXPECT_EQ(std::get<Error>(outcome).code(), static_cast<std::int64_t>(AuthorizationErrorCode::Failed));
    EXPECT_EQ(std::get<Error>(outcome).localizedDescription(), "The relying party identifier is not valid.");
  }
  // No prompt and no stored item show that the id was refused before the device was asked.
  EXPECT_EQ(device_->promptCount(), 0);
  EXPECT_TRUE(storedPasskeys().empty());
}

// A device whose user approves the prompt while the request is being cancelled.
class CancelledWhilePromptingDevice final : public localauth::AuthenticationDevice {
 public:
  CancelledWhilePromptingDevice(std::shared_ptr<SimulatedBiometryDevice> device, std::atomic<bool>& cancelled)
      : device_(std::move(device)), cancelled_(cancelled) {}
  localauth::BiometryType biometryType() const override { return device_->biometryType(); }
  bool isBiometryEnrolled() const override { return device_->isBiometryEnrolled(); }
  bool isPasscodeSet() const override { return device_->isPasscodeSet(); }
  bool isLocked() const override { return device_->isLocked(); }
  std::uint64_t biometryEnrolmentEpoch() const override { return device_->biometryEnrolmentEpoch(); }
  std::optional<localauth::AuthenticationErrorCode> authenticate(localauth::Policy policy,
                                                                 const localauth::PromptTexts& texts) override {
    cancelled_ = true;
    return device_->authenticate(policy, texts);
  }

 private:
  std::shared_ptr<SimulatedBiometryDevice> device_;
  std::atomic<bool>& cancelled_;
};

// Calls the authenticator directly with its cancel flag. The prompt is approved, yet the result
// must be Canceled, with one prompt made and no keychain item written.
TEST_F(PlatformPasskeyAuthenticatorTest, ARegistrationCancelledAfterTheUserApprovedStoresNothing) {
  std::atomic<bool> cancelled{false};
  // Installed over the fixture's device for this test only; `cancelled` is declared first, so it
  // outlives the device that refers to it.
  const ScopedAuthenticationDevice cancelling(std::make_shared<CancelledWhilePromptingDevice>(device_, cancelled));
  const auto outcome = PlatformPasskeyAuthenticator().perform(
      {provider_->createCredentialRegistrationRequest(text("c"), "Ada", text("user-1"))}, 0, cancelled);
  ASSERT_TRUE(std::holds_alternative<Error>(outcome));
  EXPECT_EQ(std::get<Error>(outcome).code(), static_cast<std::int64_t>(AuthorizationErrorCode::Canceled));
  EXPECT_EQ(device_->promptCount(), 1);
  EXPECT_TRUE(storedPasskeys().empty());
}

TEST_F(PlatformPasskeyAuthenticatorTest, AnIndependentWebAuthnVerifierAcceptsBothCeremonies) {
  // The verifier script and its npm package live next to the test sources. The test is skipped,
  // not failed, when Node or the package is missing.
  const auto folder = std::filesystem::path(__FILE__).parent_path() / "../../testing/webauthn";
  if (testing::runCommand("node --version").first != 0) GTEST_SKIP() << "node is not installed";
  if (!std::filesystem::exists(folder / "node_modules/@simplewebauthn/server")) {
    GTEST_SKIP() << "the WebAuthn verifier is not installed (scripts/setup installs it)";
  }
  const auto registration = registerPasskey("registration challenge");
  const auto assertion = assertPasskey("assertion challenge");
  ASSERT_NE(registration, nullptr);
  ASSERT_NE(assertion, nullptr);
  // WebAuthn carries credential ids in unpadded URL-safe Base64; the same string is used for both
  // id and rawId.
  const std::string id = base64Url(registration->credentialID());
  // One ceremony as the verifier reads it: the challenge and the credential's response fields.
  const auto ceremony = [&id](const char* challenge, nlohmann::json fields) {
    return nlohmann::json{{"challenge", base64Url(text(challenge))},
                          {"response",
                           {{"id", id},
                            {"rawId", id},
                            {"type", "public-key"},
                            {"clientExtensionResults", nlohmann::json::object()},
                            {"response", std::move(fields)}}}};
  };
  const nlohmann::json input = {
      {"rpID", "login.example.com"},
      {"origin", "https://login.example.com"},
      {"registration", ceremony("registration challenge",
                                {{"clientDataJSON", base64Url(registration->rawClientDataJSON())},
                                 {"attestationObject", base64Url(registration->rawAttestationObject())}})},
      {"assertion", ceremony("assertion challenge",
                             {{"clientDataJSON", base64Url(assertion->rawClientDataJSON())},
                              {"authenticatorData", base64Url(assertion->rawAuthenticatorData())},
                              {"signature", base64Url(assertion->signature())},
                              {"userHandle", base64Url(assertion->userID())}})},
  };
  const auto inputFile = container_.path() / "ceremonies.json";
  // The temporary stream is flushed and closed at the end of the statement, before node reads the
  // file.
  std::ofstream(inputFile) << input.dump();
  // Paths are single-quoted for the shell. The verifier must exit with 0 and print a verified line
  // for each ceremony.
  const auto [status, output] = testing::runCommand("node '" + (folder / "verify.mjs").string() + "' '" + inputFile.string() + "'");
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("registration verified=true"), std::string::npos) << output;
  EXPECT_NE(output.find("assertion verified=true"), std::string::npos) << output;

  // A changed signature must not verify: the check is real.
  auto tampered = input;
  // Flips one character of the Base64url signature between 'A' and 'B', so the value always
  // changes. The verifier must then exit with a nonzero status.
  std::string signature = tampered["assertion"]["response"]["response"]["signature"];
  signature[10] = signature[10] == 'A' ? 'B' : 'A';
  tampered["assertion"]["response"]["response"]["signature"] = signature;
  std::ofstream(inputFile) << tampered.dump();
  EXPECT_NE(testing::runCommand("node '" + (folder / "verify.mjs").string() + "' '" + inputFile.string() + "'").first, 0);
}

}  // namespace
}  // namespace vornik::platform::authservices
