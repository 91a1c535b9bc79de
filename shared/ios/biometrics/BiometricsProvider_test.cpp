/*
 * Drives BiometricsProvider against a simulated biometry device inside a temporary application
 * container, running each awaitable to completion on the io dispatcher. The tests follow one
 * registration from key creation through persisting, restoring by a second provider over the same
 * store, signing and removal. They also check the error causes for refused, cancelled and
 * unsupported prompts and for a changed enrolment. One test verifies a signature outside the code
 * with the openssl command, when that command exists.
 */
#include "vornik/shared/ios/biometrics/BiometricsProvider.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/shared/common/biometrics/BiometricsErrors.h"
#include "vornik/shared/common/biometrics/BiometricsParameters.h"
#include "vornik/shared/common/encryption/VornikEncryptionError.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/testing/SimulatedBiometryDevice.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::biometrics {
namespace {

using testing::SimulatedBiometryDevice;

// Blocks the calling thread until task ends, passing a 30-second bound to runBlocking, and returns
// its value or rethrows its exception.
template <class T>
T await(asio::awaitable<T> task) {
  return platform::async::runBlocking(platform::dispatch::ioDispatcher(), std::move(task), std::chrono::seconds(30));
}

// The cause of the UnhandledCryptographyError that `task` raises, as its text form.
template <class T>
std::string causeOf(asio::awaitable<T> task) {
  // Only UnhandledCryptographyError is caught here; any other exception leaves causeOf. A task
  // that succeeds yields a text that fails every comparison with an expected cause.
  try {
    await(std::move(task));
  } catch (const UnhandledCryptographyError& error) {
    return platform::describeException(error.cause());
  }
  return "no UnhandledCryptographyError";
}

class BiometricsProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    encryption_ = std::make_shared<const encryption::VornikEncryptionClient>();
    store_ = std::make_shared<persistence::VornikPlatformPersistenceClient>("BIOMETRICS_TEST");
    provider_ = std::make_shared<BiometricsProvider>(encryption_, store_);
  }

  testing::TemporaryFolder container_;
  testing::ScopedApplicationContainer containerSetting_{container_.path()};
  std::shared_ptr<SimulatedBiometryDevice> device_ = std::make_shared<SimulatedBiometryDevice>();
  testing::ScopedAuthenticationDevice installed_{device_};
  std::shared_ptr<const encryption::VornikEncryptionClient> encryption_;
  std::shared_ptr<persistence::VornikPlatformPersistenceClient> store_;
  std::shared_ptr<BiometricsProvider> provider_;
  // The prompt texts given here are the reason and fallback title that the first test later finds
  // on the device; the third prompt field is left empty.
  std::shared_ptr<const BiometricsParameters> parameters_ = std::make_shared<const BiometricsParameters>(
      5, std::make_shared<const BiometricPromptData>("Sign in to Vornik", "Use password", std::nullopt));
};

TEST_F(BiometricsProviderTest, SignatureVerifiesUnderTheRegisteredPublicKeyWithTheOpensslCommand) {
  const std::string publicKey = await(provider_->createBiometricKey(parameters_));
  // 44 Base64 characters with one padding character decode to 32 bytes: 44 / 4 * 3 = 33, less one.
  ASSERT_EQ(publicKey.size(), 44u);
  EXPECT_EQ(publicKey.back(), '=');
  EXPECT_EQ(device_->lastPrompt()->reason, "Sign in to Vornik");
  EXPECT_EQ(device_->lastPrompt()->fallbackTitle, "Use password");
  // The message holds bytes below the printable range, so the challenge is Base64 of arbitrary
  // bytes, not only of text.
  const std::string message = "server challenge \x01\x02";
  const std::string signature = await(provider_->signWithBiometricKey(platform::base64Encode(message)));
  // 88 characters ending in two padding characters decode to 64 bytes: 88 / 4 * 3 = 66, less two.
  ASSERT_EQ(signature.size(), 88u);
  EXPECT_EQ(signature.substr(86), "==");

  // The length checks above run even without the command; only the outside verification is
  // skipped.
  if (testing::runCommand("openssl version").first != 0) GTEST_SKIP() << "no openssl command";
  // The public key as a SubjectPublicKeyInfo (RFC 8410) for the command line.
  auto der = *platform::base64Decode("MCowBQYDK2VwAyEA");
  const auto raw = *platform::base64Decode(publicKey);
  // The fixed prefix followed by the 32 raw key bytes forms the file that openssl reads with
  // -keyform DER.
  der.insert(der.end(), raw.begin(), raw.end());
  const auto folder = container_.path();
  std::ofstream(folder / "key.der", std::ios::binary).write(reinterpret_cast<const char*>(der.data()), der.size());
  std::ofstream(folder / "message", std::ios::binary) << message;
  const auto sig = *platform::base64Decode(signature);
  std::ofstream(folder / "sig", std::ios::binary).write(reinterpret_cast<const char*>(sig.data()), sig.size());
  // Single quotes keep each path one argument even if the folder name has spaces. -rawin passes
  // the whole message to the verifier as it is.
  const std::string verify = "openssl pkeyutl -verify -pubin -keyform DER -inkey '" + (folder / "key.der").string() +
                             "' -rawin -in '" + (folder / "message").string() + "' -sigfile '";
  const auto [status, output] = testing::runCommand(verify + (folder / "sig").string() + "'");
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("Signature Verified Successfully"), std::string::npos) << output;
  // Overwriting the message with other text must make the same signature fail, so the earlier pass
  // cannot come from a verifier that accepts anything.
  std::ofstream(folder / "message", std::ios::binary) << "another message";
  EXPECT_NE(testing::runCommand(verify + (folder / "sig").string() + "'").first, 0);
}

TEST_F(BiometricsProviderTest, RegistrationLivesThroughANewProviderUntilRemoved) {
  EXPECT_EQ(await(provider_->getAvailability(parameters_)), BiometricsAvailability(Available{}));
  const std::string publicKey = await(provider_->createBiometricKey(parameters_));
  // Nothing is stored before persistRegistration.
  EXPECT_EQ(store_->getData(kBiometricRegistrationIdKey), std::nullopt);
  EXPECT_EQ(await(provider_->getAvailability(parameters_)), BiometricsAvailability(Available{}));
  await(provider_->persistRegistration("registration-1"));
  EXPECT_EQ(await(provider_->getAvailability(parameters_)), BiometricsAvailability(AlreadyRegistered{}));

  // A second provider over the same store starts with no pair in memory.
  const auto later = std::make_shared<BiometricsProvider>(encryption_, store_);
  EXPECT_THROW(await(later->signWithBiometricKey("AAAA")), MissingBiometricKey);
  const int prompts = device_->promptCount();
  EXPECT_EQ(await(later->retrieveBiometricKey(parameters_)), publicKey);
  EXPECT_EQ(device_->promptCount(), prompts + 2);  // the policy prompt and the item's own
  const std::string signature = await(later->signWithBiometricKey("c2lnbg"));  // padding left out
  EXPECT_EQ(signature, await(provider_->signWithBiometricKey("c2lnbg==")));    // Ed25519 is deterministic

  // A restored pair has no encrypted private key: persisting it stores nothing.
  await(later->persistRegistration("registration-2"));
  EXPECT_EQ(store_->getData(kBiometricRegistrationIdKey), "registration-1");

  await(later->removeRegistration());
  // With the id removed, availability no longer reports a registration.
  EXPECT_EQ(await(later->getAvailability(parameters_)), BiometricsAvailability(Available{}));
  EXPECT_EQ(await(later->signWithBiometricKey("c2lnbg==")), signature);  // the pair in memory stays
  // rfind at position 0 tests that the text starts with the prefix, since the rest of the cause
  // varies. removeRegistration deleted the item, so there is nothing to read.
  EXPECT_EQ(causeOf(later->retrieveBiometricKey(parameters_)).rfind(
                "com.vornik.sdk.encryption.VornikEncryptionError: Error retrieving biometric key: ", 0),
            0u);
  EXPECT_THROW(await(later->signWithBiometricKey("c2lnbg==")), MissingBiometricKey);  // emptied by the failure
  // Invalid Base64 is raised as it is, not wrapped in UnhandledCryptographyError. It goes to the
  // first provider, whose pair is still in memory.
  EXPECT_THROW(await(provider_->signWithBiometricKey("not base64!")), platform::InvalidArgumentException);
}

TEST_F(BiometricsProviderTest, AStoredIdAloneCountsAsRegistered) {
  // An empty id is enough, because availability checks whether the key is present, not what it
  // holds.
  store_->saveData(kBiometricRegistrationIdKey, "");
  EXPECT_EQ(await(provider_->getAvailability(parameters_)), BiometricsAvailability(AlreadyRegistered{}));
}

TEST_F(BiometricsProviderTest, TheSimulatedDevicesAnswers) {
  // A refused or cancelled prompt, and a device without usable biometrics.
  await(provider_->createBiometricKey(parameters_));
  device_->setAnswer(SimulatedBiometryDevice::Answer::Refuse);
  EXPECT_EQ(causeOf(provider_->createBiometricKey(parameters_)),
            "com.vornik.sdk.biometrics.BiometricAuthenticationFailed: Failed policy evaluation");
  EXPECT_THROW(await(provider_->signWithBiometricKey("AAAA")), MissingBiometricKey);
  device_->setAnswer(SimulatedBiometryDevice::Answer::Cancel);
  // A cancelled prompt gives the same cause text as a refused one.
  EXPECT_EQ(causeOf(provider_->retrieveBiometricKey(parameters_)),
            "com.vornik.sdk.biometrics.BiometricAuthenticationFailed: Failed policy evaluation");

  device_->setAnswer(SimulatedBiometryDevice::Answer::Approve);
  // Without enrolled biometry the provider fails before prompting, as the unchanged prompt count
  // confirms.
  device_->setEnrolled(false);
  const int prompts = device_->promptCount();
  EXPECT_EQ(causeOf(provider_->createBiometricKey(parameters_)), "com.vornik.sdk.biometrics.BiometricsUnsupportedError");
  EXPECT_EQ(device_->promptCount(), prompts);
  // Missing enrolment and missing biometry type give different codes; the test pins the platform's
  // values as given.
  EXPECT_EQ(await(provider_->getAvailability(parameters_)),
            BiometricsAvailability(Unavailable("Biometrics Unavailable. Check code", -7)));
  device_->setBiometryType(platform::localauth::BiometryType::None);
  EXPECT_EQ(await(provider_->getAvailability(parameters_)),
            BiometricsAvailability(Unavailable("Biometrics Unavailable. Check code", -6)));
}

TEST_F(BiometricsProviderTest, AChangedEnrolmentClosesTheStoredKey) {
  await(provider_->createBiometricKey(parameters_));
  await(provider_->persistRegistration("registration-1"));
  // Changing the enrolment makes the stored item unreadable for retrieval, while the stored id
  // stays.
  device_->changeEnrolment();
  const auto cause = causeOf(provider_->retrieveBiometricKey(parameters_));
  EXPECT_EQ(cause.rfind("com.vornik.sdk.encryption.VornikEncryptionError: Error retrieving biometric key: ", 0), 0u)
      << cause;
  // The stored id is not looked behind: the host learns of the closed key only by retrieving it.
  EXPECT_EQ(await(provider_->getAvailability(parameters_)), BiometricsAvailability(AlreadyRegistered{}));
}

}  // namespace
}  // namespace vornik::sdk::biometrics
