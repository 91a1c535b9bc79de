#include "shared/ios/passkeys/PasskeyProvider.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/async/CancellationException.h"
#include "platform/async/Run.h"
#include "platform/authservices/AuthorizationController.h"
#include "platform/dispatch/Dispatcher.h"
#include "platform/foundation/ApplicationContainer.h"
#include "shared/common/passkeys/PasskeysException.h"
#include "shared/common/passkeys/PasskeysParameters.h"
#include "shared/common/serialization/SerializationException.h"
#include "testing/SimulatedBiometryDevice.h"
#include "testing/TestSupport.h"

namespace vornik::sdk::passkeys {
namespace {

namespace auth = platform::authservices;
using platform::Data;
using platform::async::runBlocking;
using Outcome = std::variant<auth::Authorization, platform::Error>;

Data bytes(std::string_view text) { return Data(text.data(), text.size()); }

const char kRegistrationOptions[] = R"({"rp":{"name":"Example","id":"login.example.com"},
  "user":{"id":"dXNlcg","name":"ada","displayName":"Ada"},"challenge":"abc",
  "pubKeyCredParams":[{"type":"public-key","alg":-7}],"authenticatorSelection":{"residentKey":"required"}})";
const char kAssertionOptions[] = R"({"challenge":"xyz","rpId":"login.example.com","userId":null})";

std::shared_ptr<const PasskeysParameters> parameters(bool preferImmediate = true,
                                                     std::string domain = "login.example.com") {
  return std::make_shared<const PasskeysParameters>(std::move(domain), preferImmediate);
}

std::string create(PasskeyProvider& provider, std::shared_ptr<const PasskeysParameters> p, std::string json) {
  return runBlocking(platform::dispatch::ioDispatcher(),
                     provider.createPublicKeyCredential(std::move(p), nullptr, std::move(json)),
                     std::chrono::seconds(30));
}
std::string get(PasskeyProvider& provider, std::shared_ptr<const PasskeysParameters> p, std::string json) {
  return runBlocking(platform::dispatch::ioDispatcher(),
                     provider.getPublicKeyCredential(std::move(p), nullptr, std::move(json)), std::chrono::seconds(30));
}

// The cause of the PasskeysException that `run` raises.
template <class Run>
std::exception_ptr causeOf(Run run) {
  try {
    run();
  } catch (const PasskeysException& error) {
    EXPECT_EQ(error.message(), std::nullopt);
    return error.cause();
  } catch (const std::exception& error) {
    ADD_FAILURE() << "not a PasskeysException: " << error.what();
    return nullptr;
  }
  ADD_FAILURE() << "no failure";
  return nullptr;
}

template <class T>
const T* as(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const T& typed) {
    static thread_local std::optional<T> kept;
    kept.emplace(typed);
    return &*kept;
  } catch (...) {
  }
  return nullptr;
}

// A backend that records what it was asked and answers what the test set, optionally after the
// test released it.
class ScriptedBackend final : public auth::AuthorizationBackend {
 public:
  explicit ScriptedBackend(Outcome outcome, bool hold = false) : outcome_(std::move(outcome)), hold_(hold) {}
  Outcome perform(const std::vector<std::shared_ptr<const auth::AuthorizationRequest>>& requests,
                  auth::RequestOptions options, const std::atomic<bool>& cancelled) override {
    {
      const std::lock_guard lock(mutex_);
      requests_ = requests;
      options_ = options;
    }
    started_.set_value();
    if (hold_) release_.get_future().wait();
    sawCancel_ = cancelled.load();
    return outcome_;
  }
  std::vector<std::shared_ptr<const auth::AuthorizationRequest>> requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
  }
  auth::RequestOptions options() {
    const std::lock_guard lock(mutex_);
    return options_;
  }
  std::promise<void> started_;
  std::promise<void> release_;
  std::atomic<bool> sawCancel_{false};

 private:
  std::mutex mutex_;
  Outcome outcome_;
  bool hold_;
  std::vector<std::shared_ptr<const auth::AuthorizationRequest>> requests_;
  auth::RequestOptions options_ = 99;
};

std::shared_ptr<const auth::AuthorizationCredential> registration(std::string_view clientData) {
  return std::make_shared<const auth::PublicKeyCredentialRegistration>(bytes("id"), bytes(clientData), Data());
}
std::shared_ptr<const auth::AuthorizationCredential> assertion(std::string_view clientData) {
  return std::make_shared<const auth::PublicKeyCredentialAssertion>(bytes("id"), bytes(clientData), Data(), Data(),
                                                                    Data());
}

class PasskeyProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::setApplicationContainerForTesting(container_.path()); }
  void TearDown() override {
    auth::setAuthorizationBackend(nullptr);
    platform::setApplicationContainerForTesting({});
  }
  std::shared_ptr<ScriptedBackend> install(Outcome outcome, bool hold = false) {
    auto backend = std::make_shared<ScriptedBackend>(std::move(outcome), hold);
    auth::setAuthorizationBackend(backend);
    return backend;
  }

  testing::TemporaryFolder container_;
  std::shared_ptr<testing::SimulatedBiometryDevice> device_ = std::make_shared<testing::SimulatedBiometryDevice>();
  testing::ScopedAuthenticationDevice installed_{device_};
  PasskeyProvider provider_;
};

TEST_F(PasskeyProviderTest, RegistersAndSignsInWithThePlatformAuthenticator) {
  EXPECT_TRUE(provider_.isSupported());
  EXPECT_EQ(create(provider_, parameters(), kRegistrationOptions),
            R"({"type":"webauthn.create","challenge":"YWJj","origin":"https://login.example.com"})");
  EXPECT_EQ(get(provider_, parameters(false), kAssertionOptions),
            R"({"type":"webauthn.get","challenge":"eHl6","origin":"https://login.example.com"})");
  EXPECT_EQ(provider_.currentController(), nullptr);
  EXPECT_EQ(provider_.currentDelegate(), nullptr);
  EXPECT_TRUE(provider_.isSupported());
}

TEST_F(PasskeyProviderTest, HandsTheTextsBytesAndTheImmediateOptionToThePlatform) {
  for (const bool prefer : {true, false}) {
    SCOPED_TRACE(prefer);
    auto backend = install(auth::Authorization{registration("{}")});
    EXPECT_EQ(create(provider_, parameters(prefer), kRegistrationOptions), "{}");
    const auto* request =
        dynamic_cast<const auth::PlatformPublicKeyCredentialRegistrationRequest*>(backend->requests().at(0).get());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->relyingPartyIdentifier(), "login.example.com");
    EXPECT_EQ(request->challenge(), bytes("abc"));  // the text's bytes, not its Base64 decoding
    EXPECT_EQ(request->userID(), bytes("dXNlcg"));
    EXPECT_EQ(request->name(), "Ada");
    EXPECT_EQ(backend->options(), prefer ? auth::kPreferImmediatelyAvailableCredentials : 0u);

    backend = install(auth::Authorization{assertion("{\"x\":1}")});
    EXPECT_EQ(get(provider_, parameters(prefer), R"({"challenge":"YWJj"})"), "{\"x\":1}");
    const auto* assertionRequest =
        dynamic_cast<const auth::PlatformPublicKeyCredentialAssertionRequest*>(backend->requests().at(0).get());
    ASSERT_NE(assertionRequest, nullptr);
    EXPECT_EQ(assertionRequest->challenge(), bytes("YWJj"));
    EXPECT_TRUE(assertionRequest->allowedCredentials().empty());
    EXPECT_EQ(backend->options(), prefer ? auth::kPreferImmediatelyAvailableCredentials : 0u);
  }
}

TEST_F(PasskeyProviderTest, EveryFailureIsOnePasskeysExceptionWithItsCause) {
  // Bad options and domains fail before the platform is asked.
  auto cause = causeOf([&] { create(provider_, parameters(), R"({"challenge":"c","user":{"displayName":"A"}})"); });
  ASSERT_NE(as<serialization::MissingFieldException>(cause), nullptr);
  EXPECT_NE(std::string(as<serialization::MissingFieldException>(cause)->what()).find("id"), std::string::npos);
  EXPECT_NE(as<serialization::SerializationException>(causeOf([&] { get(provider_, parameters(), "{"); })), nullptr);
  EXPECT_NE(as<platform::IllegalStateException>(causeOf([&] { get(provider_, parameters(true, ""), kAssertionOptions); })),
            nullptr);
  EXPECT_NE(as<platform::InvalidArgumentException>(causeOf([&] { get(provider_, nullptr, kAssertionOptions); })),
            nullptr);

  // The platform's own failure, with its description.
  install(auth::authorizationError(auth::AuthorizationErrorCode::Canceled, "No credentials available for login."));
  cause = causeOf([&] { get(provider_, parameters(), kAssertionOptions); });
  ASSERT_NE(as<PasskeyAuthorizationFailedError>(cause), nullptr);
  EXPECT_EQ(as<PasskeyAuthorizationFailedError>(cause)->message(), "No credentials available for login.");
  const auto failedController = provider_.currentController();
  EXPECT_NE(failedController, nullptr);  // kept after a failure
  EXPECT_NE(provider_.currentDelegate(), nullptr);

  // A credential of the other kind.
  install(auth::Authorization{assertion("{}")});
  EXPECT_NE(as<platform::IllegalStateException>(causeOf([&] { create(provider_, parameters(), kRegistrationOptions); })),
            nullptr);
  EXPECT_NE(provider_.currentController(), failedController);  // replaced by the next request

  // Client data that is not UTF-8.
  install(auth::Authorization{registration("{\"a\":\"\xFF\"}")});
  cause = causeOf([&] { create(provider_, parameters(), kRegistrationOptions); });
  ASSERT_NE(as<InvalidPasskeyCredentialError>(cause), nullptr);
  EXPECT_EQ(as<InvalidPasskeyCredentialError>(cause)->message(),
            "The public key credential type was not of the expected type.");

  // The provider stays usable.
  install(auth::Authorization{registration("{}")});
  EXPECT_EQ(create(provider_, parameters(), kRegistrationOptions), "{}");
}

TEST_F(PasskeyProviderTest, CancellingTheCallerCancelsTheControllerAndAnOverlappingCallIsRefused) {
  auto backend = install(auth::Authorization{assertion("{}")}, /*hold=*/true);
  std::promise<std::exception_ptr> outcome;
  auto job = platform::async::runWithCompletion<std::string>(
      platform::dispatch::ioDispatcher(), provider_.getPublicKeyCredential(parameters(), nullptr, kAssertionOptions),
      [&outcome](std::optional<std::string>, std::exception_ptr error) { outcome.set_value(error); });
  backend->started_.get_future().wait();

  // A second request while the first one waits fails at once and leaves the first alone.
  EXPECT_NE(as<platform::IllegalStateException>(causeOf([&] { get(provider_, parameters(), kAssertionOptions); })),
            nullptr);

  job.cancel();
  const auto error = outcome.get_future().get();
  EXPECT_NE(as<platform::CancellationException>(causeOf([&] { std::rethrow_exception(error); })), nullptr);
  const std::weak_ptr<auth::AuthorizationController> controller = provider_.currentController();
  backend->release_.set_value();

  install(auth::Authorization{assertion("{}")});
  EXPECT_EQ(get(provider_, parameters(), kAssertionOptions), "{}");
  // The cancelled controller lives until its performance ended; by then its backend saw the cancellation.
  while (!controller.expired()) std::this_thread::yield();
  EXPECT_TRUE(backend->sawCancel_.load());
}

}  // namespace
}  // namespace vornik::sdk::passkeys
