// The biometric device-key operations that the host calls.
#pragma once

#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/biometrics/BiometricsAvailability.h"

namespace vornik::sdk::biometrics {

class BiometricsParameters;

/// A device key for biometric sign-in: an Ed25519 pair whose private key is kept, encrypted, in a
/// keychain item that only a biometric check opens. Operations run in the caller's context.
class VORNIK_SDK_EXPORT IBiometricsProvider {
 public:
  virtual ~IBiometricsProvider();

  /// After a biometric prompt, a new key pair held in memory; answers its public key (standard Base64).
  virtual asio::awaitable<std::string> createBiometricKey(std::shared_ptr<const BiometricsParameters> parameters) = 0;
  /// Whether biometrics can be used, and whether a registration is stored. Never fails.
  virtual asio::awaitable<BiometricsAvailability> getAvailability(
      std::shared_ptr<const BiometricsParameters> parameters) = 0;
  /// Stores the registration id and the pair created last.
  virtual asio::awaitable<void> persistRegistration(std::string registrationId) = 0;
  /// Removes the stored registration.
  virtual asio::awaitable<void> removeRegistration() = 0;
  /// After a biometric prompt, restores the stored pair into memory; answers its public key.
  virtual asio::awaitable<std::string> retrieveBiometricKey(std::shared_ptr<const BiometricsParameters> parameters) = 0;
  /// Signs the bytes whose standard Base64 text is `challenge` with the pair in memory; answers
  /// the 64-byte signature in standard Base64.
  virtual asio::awaitable<std::string> signWithBiometricKey(std::string challenge) = 0;
};

}  // namespace vornik::sdk::biometrics
