// Failures of the biometric operations. Each is immutable and safe to read from any thread.
#pragma once

#include <exception>
#include <string>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/VornikError.h"

namespace vornik::sdk::biometrics {

/// The prompt did not succeed ("Failed policy evaluation"); reaches the caller as the cause of
/// UnhandledCryptographyError.
class VORNIK_SDK_EXPORT BiometricAuthenticationFailed final : public data::VornikError {
 public:
  explicit BiometricAuthenticationFailed(std::string message);
  ~BiometricAuthenticationFailed() override;
  std::string qualifiedName() const override;
};

/// Biometrics cannot be evaluated; reaches the caller as the cause of UnhandledCryptographyError.
class VORNIK_SDK_EXPORT BiometricsUnsupportedError final : public data::VornikError {
 public:
  BiometricsUnsupportedError();
  ~BiometricsUnsupportedError() override;
  std::string qualifiedName() const override;
};

/// No key pair is in memory to sign with.
class VORNIK_SDK_EXPORT MissingBiometricKey final : public data::VornikError {
 public:
  MissingBiometricKey();
  ~MissingBiometricKey() override;
  std::string qualifiedName() const override;
};

/// Every failure of creating or restoring the biometric key; the cause tells what failed.
class VORNIK_SDK_EXPORT UnhandledCryptographyError final : public data::VornikError {
 public:
  explicit UnhandledCryptographyError(std::exception_ptr cause);
  ~UnhandledCryptographyError() override;
  std::string qualifiedName() const override;
};

/// Offered to the host; the core never raises it.
class VORNIK_SDK_EXPORT BiometricsAlreadyEnrolledError final : public data::VornikError {
 public:
  BiometricsAlreadyEnrolledError();
  ~BiometricsAlreadyEnrolledError() override;
  std::string qualifiedName() const override;
};

/// Offered to the host; the core never raises it.
class VORNIK_SDK_EXPORT InvalidBiometricAvailabilityError final : public data::VornikError {
 public:
  explicit InvalidBiometricAvailabilityError(std::string message);
  ~InvalidBiometricAvailabilityError() override;
  std::string qualifiedName() const override;
};

/// Offered to the host; the core never raises it.
class VORNIK_SDK_EXPORT MissingBiometricKeyDataError final : public data::VornikError {
 public:
  MissingBiometricKeyDataError();
  ~MissingBiometricKeyDataError() override;
  std::string qualifiedName() const override;
};

}  // namespace vornik::sdk::biometrics
