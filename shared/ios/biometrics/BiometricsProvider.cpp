/*
 * Guards Ed25519 key work behind a device-owner biometric prompt and keeps the resulting key pair
 * in a mutex-guarded slot that the prompt's reply callback shares. Creating and retrieving both go
 * through prompt. On success it either generates a pair and encrypts its private key, or reads,
 * Base64-decodes and decrypts a stored private key, then answers the Base64 public key. Signing
 * and persisting read the slot afterwards, so they need a successful prompt first. Persisting
 * stores the registration id and the Base64 of the encrypted private key, which restorePair later
 * reads back.
 */
#include "vornik/shared/ios/biometrics/BiometricsProvider.h"

#include <exception>
#include <utility>

#include "vornik/platform/async/CancellableWait.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/localauth/AuthenticationContext.h"
#include "vornik/shared/common/biometrics/BiometricsErrors.h"
#include "vornik/shared/common/biometrics/BiometricsParameters.h"
#include "vornik/shared/common/biometrics/ResumeIgnoringCancellation.h"
#include "vornik/shared/common/data/Ed25519KeyPair.h"
#include "vornik/shared/common/utils/DataText.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"

namespace vornik::sdk::biometrics {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::localauth::AuthenticationContext;
using platform::localauth::Policy;

// The same policy is used for checking availability and for evaluating, so the two never disagree
// about what is required.
constexpr Policy kPolicy = Policy::DeviceOwnerAuthenticationWithBiometrics;

void setPromptData(AuthenticationContext& context, const BiometricPromptData& promptData) {
  context.setLocalizedReason(promptData.reason());
  context.setLocalizedFallbackTitle(promptData.fallbackTitle());
  context.setLocalizedCancelTitle(promptData.cancelTitle());
}

// Copies the text's chars one to one as bytes with no terminator; used for the Base64 text stored
// in the biometric item.
Bytes utf8Bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The reply's key work for a new pair: generate, encrypt the private key, keep all three.
std::shared_ptr<const data::Ed25519KeyPair> createPair(const encryption::VornikEncryptionClient& client) {
  // The encrypted private key is kept in the pair so that persistRegistration can store it later.
  const auto generated = client.generateEd25519KeyPair();
  auto encrypted = client.encrypt(generated->privateKey());
  return std::make_shared<const data::Ed25519KeyPair>(generated->publicKey(), generated->privateKey(),
                                                      std::move(encrypted));
}

// The reply's key work for a stored pair: read the item, decode, decrypt, derive the public key.
std::shared_ptr<const data::Ed25519KeyPair> restorePair(const encryption::VornikEncryptionClient& client) {
  const Bytes item = client.retrieveBiometricKey(kBiometricRegistrationPrivateKeyName);
  const auto text = utils::toUtf8String(platform::Data(item));
  // An item that is not UTF-8 text and one that is not Base64 both end up here as an empty
  // optional and raise the same error.
  const auto encrypted = text ? platform::base64Decode(*text) : std::nullopt;
  if (!encrypted) {
    throw platform::IllegalStateException(std::string("The stored biometric key is not standard Base64 text"));
  }
  auto privateKey = client.decrypt(*encrypted);
  // The public key is derived rather than stored, and the restored pair carries no encrypted
  // private key, so persistRegistration does nothing for it.
  auto publicKey = client.deriveEd25519PublicKeyFromPrivateKeyBytes(privateKey);
  return std::make_shared<const data::Ed25519KeyPair>(std::move(publicKey), std::move(privateKey));
}

}  // namespace

void BiometricsProvider::KeyPairSlot::set(std::shared_ptr<const data::Ed25519KeyPair> pair) {
  const std::lock_guard lock(mutex);
  keyPair = std::move(pair);
}

// Returns a copy of the shared_ptr made under the lock, so the caller keeps the pair alive even if
// set replaces it right afterwards.
std::shared_ptr<const data::Ed25519KeyPair> BiometricsProvider::KeyPairSlot::get() {
  const std::lock_guard lock(mutex);
  return keyPair;
}

BiometricsProvider::BiometricsProvider(std::shared_ptr<const encryption::VornikEncryptionClient> encryptionClient,
                                       std::shared_ptr<persistence::VornikPlatformPersistenceClient> persistenceClient)
    : encryptionClient_(std::move(encryptionClient)),
      persistenceClient_(std::move(persistenceClient)),
      keyPair_(std::make_shared<KeyPairSlot>()) {
  if (!encryptionClient_ || !persistenceClient_) {
    throw platform::InvalidArgumentException(std::string("BiometricsProvider needs both clients"));
  }
}

BiometricsProvider::~BiometricsProvider() = default;

asio::awaitable<BiometricsAvailability> BiometricsProvider::getAvailability(
    std::shared_ptr<const BiometricsParameters> /*parameters*/) {
  // A fresh context is made for each call; the error filled in by canEvaluatePolicy decides the
  // code that Unavailable carries.
  const AuthenticationContext context;
  const auto registrationId = persistenceClient_->getData(kBiometricRegistrationIdKey);
  std::optional<platform::Error> error;
  if (context.canEvaluatePolicy(kPolicy, &error)) {
    // Registration is judged only by the stored id, not by whether the biometric item exists.
    co_return registrationId ? BiometricsAvailability(AlreadyRegistered{}) : BiometricsAvailability(Available{});
  }
  std::optional<std::int32_t> code;
  // For example, a code of 0x1FFFFFFFF becomes -1.
  if (error) code = static_cast<std::int32_t>(static_cast<std::uint32_t>(error->code()));  // the low 32 bits
  co_return Unavailable("Biometrics Unavailable. Check code", code);
}

asio::awaitable<std::string> BiometricsProvider::createBiometricKey(std::shared_ptr<const BiometricsParameters> parameters) {
  return prompt(std::move(parameters), /*restore=*/false);
}

asio::awaitable<std::string> BiometricsProvider::retrieveBiometricKey(
    std::shared_ptr<const BiometricsParameters> parameters) {
  return prompt(std::move(parameters), /*restore=*/true);
}

asio::awaitable<std::string> BiometricsProvider::prompt(std::shared_ptr<const BiometricsParameters> parameters,
                                                        bool restore) {
  std::exception_ptr failure;
  try {
    // A null parameters argument is thrown inside the try, so it too ends up wrapped as
    // UnhandledCryptographyError.
    if (!parameters) throw platform::InvalidArgumentException(std::string("The biometrics parameters are null"));
    AuthenticationContext context;
    // Checked before any prompt text is set, so an unsupported device never shows a prompt.
    if (!context.canEvaluatePolicy(kPolicy, nullptr)) throw BiometricsUnsupportedError();
    setPromptData(context, *parameters->promptData());
    // No cancellation action: cancelling the caller does not dismiss the prompt.
    auto start = [&](platform::async::CancellableWait<std::string>::Completion wait) {
      // The reply captures shared copies of the client and the slot rather than this, so it stays
      // usable even if it runs after the provider is gone.
      context.evaluatePolicy(
          kPolicy, parameters->promptData()->reason(),
          [wait, restore, client = encryptionClient_, slot = keyPair_](bool success,
                                                                       std::optional<platform::Error> error) {
            // A false success or any error, even one reported alongside success, counts as a
            // failed evaluation.
            if (!success || error) {
              wait.fail(std::make_exception_ptr(BiometricAuthenticationFailed("Failed policy evaluation")));
              return;
            }
            try {
              auto pair = restore ? restorePair(*client) : createPair(*client);
              auto publicKey = platform::base64Encode(pair->publicKey());
              // The slot is filled before the waiting coroutine resumes, so a signing call made
              // right after the await sees the new pair.
              slot->set(std::move(pair));
              resumeIgnoringCancellation(wait, std::move(publicKey));
            } catch (...) {
              wait.fail(std::current_exception());
            }
          });
    };
    co_return co_await platform::async::CancellableWait<std::string>::wait(start);
  } catch (...) {
    failure = std::current_exception();
  }
  // Fatal errors pass through unchanged and leave the slot as it was. Every other failure clears
  // the slot, so a failed prompt never leaves an earlier pair available for signing.
  if (platform::isFatalError(failure)) std::rethrow_exception(failure);
  keyPair_->set(nullptr);
  throw UnhandledCryptographyError(failure);
}

asio::awaitable<std::string> BiometricsProvider::signWithBiometricKey(std::string challenge) {
  const auto pair = keyPair_->get();
  if (!pair) throw MissingBiometricKey();
  // Standard Base64; the trailing padding may be left out.
  if (challenge.size() % 4 != 0) challenge.append(4 - challenge.size() % 4, '=');
  const auto bytes = platform::base64Decode(challenge);
  if (!bytes) throw platform::InvalidArgumentException(std::string("The challenge is not standard Base64"));
  // The signature is made with the in-memory private key, and no prompt is shown here.
  co_return platform::base64Encode(encryptionClient_->signEd25519(pair->privateKey(), *bytes));
}

asio::awaitable<void> BiometricsProvider::persistRegistration(std::string registrationId) {
  const auto pair = keyPair_->get();
  // Returns without storing anything when no prompt has succeeded, or when the pair was restored
  // and so has no encrypted private key.
  if (!pair || !pair->encryptedPrivateKey()) co_return;
  // getAvailability looks for this id when it decides whether to answer AlreadyRegistered.
  persistenceClient_->saveData(kBiometricRegistrationIdKey, registrationId);
  // Stored as the UTF-8 bytes of Base64 text, which is the form restorePair decodes.
  encryptionClient_->createBiometricKey(kBiometricRegistrationPrivateKeyName,
                                        utf8Bytes(platform::base64Encode(*pair->encryptedPrivateKey())));
}

asio::awaitable<void> BiometricsProvider::removeRegistration() {
  // The in-memory slot is not cleared here, so the current pair can still sign after the
  // registration is removed.
  persistenceClient_->removeData(kBiometricRegistrationIdKey);
  encryptionClient_->deleteBiometricKey(kBiometricRegistrationPrivateKeyName);
  co_return;
}

}  // namespace vornik::sdk::biometrics
