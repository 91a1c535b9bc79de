// Helpers of the passkey provider's tests: a scripted authorization backend and failure readers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/authservices/AuthorizationController.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/shared/common/passkeys/PasskeysException.h"
#include "vornik/shared/common/passkeys/PasskeysParameters.h"
#include "vornik/shared/ios/passkeys/PasskeyProvider.h"
#include "vornik/testing/SimulatedBiometryDevice.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::passkeys::test {

namespace auth = platform::authservices;
using platform::Data;
using platform::async::runBlocking;
using Outcome = std::variant<auth::Authorization, platform::Error>;

// Copies exactly the text's bytes with no terminator, so the results compare equal to what the
// provider builds from option strings.
inline Data bytes(std::string_view text) { return Data(text.data(), text.size()); }

// Registration options with rp id "login.example.com", so they match the default domain of
// parameters().
inline const char kRegistrationOptions[] = R"({"rp":{"name":"Example","id":"login.example.com"},
  "user":{"id":"dXNlcg","name":"ada","displayName":"Ada"},"challenge":"abc",
  "pubKeyCredParams":[{"type":"public-key","alg":-7}],"authenticatorSelection":{"residentKey":"required"}})";
// Assertion options with an explicit null userId, which the provider must accept.
inline const char kAssertionOptions[] = R"({"challenge":"xyz","rpId":"login.example.com","userId":null})";

// By default requests prefer immediately available credentials for "login.example.com"; tests pass
// false or another domain to change either.
inline std::shared_ptr<const PasskeysParameters> parameters(bool preferImmediate = true,
                                                            std::string domain = "login.example.com") {
  return std::make_shared<const PasskeysParameters>(std::move(domain), preferImmediate);
}

inline std::string create(PasskeyProvider& provider, std::shared_ptr<const PasskeysParameters> p, std::string json) {
  // Blocks on the IO dispatcher for at most 30 seconds and passes no dispatchers to the provider.
  return runBlocking(platform::dispatch::ioDispatcher(),
                     provider.createPublicKeyCredential(std::move(p), nullptr, std::move(json)),
                     std::chrono::seconds(30));
}
inline std::string get(PasskeyProvider& provider, std::shared_ptr<const PasskeysParameters> p, std::string json) {
  return runBlocking(platform::dispatch::ioDispatcher(),
                     provider.getPublicKeyCredential(std::move(p), nullptr, std::move(json)), std::chrono::seconds(30));
}

// The cause of the PasskeysException that `run` raises.
template <class Run>
std::exception_ptr causeOf(Run run) {
  // Fails the test unless run throws a PasskeysException that has no message of its own; it then
  // returns that exception's cause.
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

// Returns a pointer to a thread-local copy of the caught T, which stays valid until the next as<T>
// on the same thread; it returns null for a null pointer or an error of another type.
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
  // Stores the requests and options under the lock, then fulfils started_. That promise can be set
  // only once, so each backend serves a single perform; tests install a fresh backend for each
  // request.
  Outcome perform(const std::vector<std::shared_ptr<const auth::AuthorizationRequest>>& requests,
                  auth::RequestOptions options, const std::atomic<bool>& cancelled) override {
    {
      const std::lock_guard lock(mutex_);
      requests_ = requests;
      options_ = options;
    }
    started_.set_value();
    // With hold set, the call blocks until the test fulfils release_, and only then reads the
    // cancel flag. A cancellation sent while it waits is therefore recorded in sawCancel_.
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

inline std::shared_ptr<const auth::AuthorizationCredential> registration(std::string_view clientData) {
  // A registration with credential id "id", the given client data and empty attestation data.
  return std::make_shared<const auth::PublicKeyCredentialRegistration>(bytes("id"), bytes(clientData), Data());
}
inline std::shared_ptr<const auth::AuthorizationCredential> assertion(std::string_view clientData) {
  // An assertion with credential id "id", the given client data and three empty data fields.
  return std::make_shared<const auth::PublicKeyCredentialAssertion>(bytes("id"), bytes(clientData), Data(), Data(),
                                                                    Data());
}

class PasskeyProviderTest : public ::testing::Test {
 protected:
  // Clears the backend so the next test starts with the platform authenticator.
  void TearDown() override { auth::setAuthorizationBackend(nullptr); }
  std::shared_ptr<ScriptedBackend> install(Outcome outcome, bool hold = false) {
    auto backend = std::make_shared<ScriptedBackend>(std::move(outcome), hold);
    auth::setAuthorizationBackend(backend);
    return backend;
  }

  // Members initialize in declaration order: the container exists before its path is installed,
  // the device exists before installed_ installs it, and provider_ is built last and destroyed
  // first.
  testing::TemporaryFolder container_;
  testing::ScopedApplicationContainer containerSetting_{container_.path()};
  std::shared_ptr<testing::SimulatedBiometryDevice> device_ = std::make_shared<testing::SimulatedBiometryDevice>();
  testing::ScopedAuthenticationDevice installed_{device_};
  PasskeyProvider provider_;
};

}  // namespace vornik::sdk::passkeys::test
