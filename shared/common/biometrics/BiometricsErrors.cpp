/*
 * Defines the biometric failure types. Each constructor either passes a message or a cause on to
 * VornikError or leaves the base default-constructed. Each destructor is defaulted, and each
 * qualifiedName answers one fixed dotted name.
 */
#include "vornik/shared/common/biometrics/BiometricsErrors.h"

#include <utility>

namespace vornik::sdk::biometrics {

// The message is moved into the base and no cause is attached, so the base receives nullptr as its
// cause.
BiometricAuthenticationFailed::BiometricAuthenticationFailed(std::string message) : VornikError(std::move(message), nullptr) {}
BiometricAuthenticationFailed::~BiometricAuthenticationFailed() = default;
// Each class in this file answers a different fixed name, so callers can tell the failure kinds
// apart by the name alone.
std::string BiometricAuthenticationFailed::qualifiedName() const { return "com.vornik.sdk.biometrics.BiometricAuthenticationFailed"; }

// Defaulted, so the base is default-constructed and this type supplies neither a message nor a
// cause.
BiometricsUnsupportedError::BiometricsUnsupportedError() = default;
BiometricsUnsupportedError::~BiometricsUnsupportedError() = default;
std::string BiometricsUnsupportedError::qualifiedName() const { return "com.vornik.sdk.biometrics.BiometricsUnsupportedError"; }

MissingBiometricKey::MissingBiometricKey() = default;
MissingBiometricKey::~MissingBiometricKey() = default;
std::string MissingBiometricKey::qualifiedName() const { return "com.vornik.sdk.biometrics.MissingBiometricKey"; }

// No message is given: the base receives std::nullopt, and the wrapped exception becomes the
// cause, which is where the real failure is carried.
UnhandledCryptographyError::UnhandledCryptographyError(std::exception_ptr cause) : VornikError(std::nullopt, std::move(cause)) {}
UnhandledCryptographyError::~UnhandledCryptographyError() = default;
std::string UnhandledCryptographyError::qualifiedName() const { return "com.vornik.sdk.biometrics.UnhandledCryptographyError"; }

BiometricsAlreadyEnrolledError::BiometricsAlreadyEnrolledError() = default;
BiometricsAlreadyEnrolledError::~BiometricsAlreadyEnrolledError() = default;
std::string BiometricsAlreadyEnrolledError::qualifiedName() const { return "com.vornik.sdk.biometrics.BiometricsAlreadyEnrolledError"; }

// Like BiometricAuthenticationFailed, this carries only a message and a null cause.
InvalidBiometricAvailabilityError::InvalidBiometricAvailabilityError(std::string message) : VornikError(std::move(message), nullptr) {}
InvalidBiometricAvailabilityError::~InvalidBiometricAvailabilityError() = default;
std::string InvalidBiometricAvailabilityError::qualifiedName() const { return "com.vornik.sdk.biometrics.InvalidBiometricAvailabilityError"; }

MissingBiometricKeyDataError::MissingBiometricKeyDataError() = default;
MissingBiometricKeyDataError::~MissingBiometricKeyDataError() = default;
std::string MissingBiometricKeyDataError::qualifiedName() const { return "com.vornik.sdk.biometrics.MissingBiometricKeyDataError"; }

}  // namespace vornik::sdk::biometrics
