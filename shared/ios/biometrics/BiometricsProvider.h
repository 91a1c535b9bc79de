// Biometric device keys on the platform's local authentication and keychain.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/biometrics/IBiometricsProvider.h"

namespace vornik::sdk::data {
class Ed25519KeyPair;
}
namespace vornik::sdk::encryption {
class VornikEncryptionClient;
}
namespace vornik::sdk::persistence {
class VornikPlatformPersistenceClient;
}

namespace vornik::sdk::biometrics {

/// Key in the platform store that holds the registration id, as plain text.
inline constexpr const char kBiometricRegistrationIdKey[] = "BIOMETRIC_REGISTRATION_ID";
/// Name of the biometry-protected keychain item that holds the UTF-8 bytes of the standard Base64
/// text of the encrypted private key.
inline constexpr const char kBiometricRegistrationPrivateKeyName[] = "BIOMETRIC_REGISTRATION_PRIVATE_KEY";

/// Every check uses the policy "device owner authentication with biometrics". Held by
/// `std::shared_ptr`, compared by identity. Operations run in the caller's context and may be
/// called from any thread; the reply of a prompt arrives on a thread of the platform's own, which
/// does the key work (generation, encryption, the item read, decryption) and installs the pair in
/// memory before it ends the wait. A late reply (after the caller was cancelled, or after the
/// provider died) touches only state that it shares: never a destroyed object. The in-memory pair
/// is swapped under a small lock; operations are not serialised otherwise, so of two overlapping
/// prompts the later reply's pair stays.
class VORNIK_SDK_EXPORT BiometricsProvider final : public IBiometricsProvider {
 public:
  /// Both clients must not be null (platform::InvalidArgumentException otherwise).
  BiometricsProvider(std::shared_ptr<const encryption::VornikEncryptionClient> encryptionClient,
                     std::shared_ptr<persistence::VornikPlatformPersistenceClient> persistenceClient);
  ~BiometricsProvider() override;
  BiometricsProvider(const BiometricsProvider&) = delete;
  BiometricsProvider& operator=(const BiometricsProvider&) = delete;

  /// Raises UnhandledCryptographyError for every failure, and empties the pair in memory then;
  /// the cause is BiometricsUnsupportedError (biometrics cannot be evaluated),
  /// BiometricAuthenticationFailed "Failed policy evaluation" (the prompt failed or was cancelled
  /// by the user), the encryption client's error, or CancellationException (the caller was
  /// cancelled; the prompt is not dismissed). Stores nothing.
  asio::awaitable<std::string> createBiometricKey(std::shared_ptr<const BiometricsParameters> parameters) override;
  /// Available or AlreadyRegistered (any stored registration id, even the empty text), or
  /// Unavailable("Biometrics Unavailable. Check code", the platform's error code). The parameters
  /// are not read; the keychain item is not looked at.
  asio::awaitable<BiometricsAvailability> getAvailability(std::shared_ptr<const BiometricsParameters> parameters) override;
  /// With a freshly created pair in memory: saves `registrationId`, then writes the keychain item
  /// (replacing one of that name). Without a pair, or with a restored one, does nothing. Raises
  /// VornikEncryptionError when the item cannot be written (the id stays saved).
  asio::awaitable<void> persistRegistration(std::string registrationId) override;
  /// Removes the id, then deletes the item; the pair in memory stays. Raises VornikEncryptionError
  /// when the item cannot be deleted (the id is removed already).
  asio::awaitable<void> removeRegistration() override;
  /// As createBiometricKey, but restores the pair from the keychain item (the platform prompts once
  /// more for the item). Further causes: VornikEncryptionError (no item, enrolled biometry changed,
  /// decryption), Ed25519Error, platform::IllegalStateException for an item whose text is not
  /// UTF-8 standard Base64.
  asio::awaitable<std::string> retrieveBiometricKey(std::shared_ptr<const BiometricsParameters> parameters) override;
  /// No prompt. Raises MissingBiometricKey without a pair in memory, platform::InvalidArgumentException
  /// when `challenge` is not standard Base64 (padding may be left out), Ed25519Error when signing fails.
  asio::awaitable<std::string> signWithBiometricKey(std::string challenge) override;

  /// The in-memory key pair shared with the prompts' replies.
  struct KeyPairSlot {
    std::mutex mutex;
    std::shared_ptr<const data::Ed25519KeyPair> keyPair;
    void set(std::shared_ptr<const data::Ed25519KeyPair> pair);
    std::shared_ptr<const data::Ed25519KeyPair> get();
  };

 private:
  asio::awaitable<std::string> prompt(std::shared_ptr<const BiometricsParameters> parameters, bool restore);

  std::shared_ptr<const encryption::VornikEncryptionClient> encryptionClient_;
  std::shared_ptr<persistence::VornikPlatformPersistenceClient> persistenceClient_;
  std::shared_ptr<KeyPairSlot> keyPair_;
};

}  // namespace vornik::sdk::biometrics
