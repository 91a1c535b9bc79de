/*
 * Builds the two encryption error types, each holding only its message and no cause, and gives
 * each the qualified name that starts its text form.
 */
#include "vornik/shared/common/encryption/VornikEncryptionError.h"

#include <utility>

namespace vornik::sdk::encryption {

VornikEncryptionError::VornikEncryptionError(std::string message) : VornikError(std::move(message), nullptr) {}

VornikEncryptionError::~VornikEncryptionError() = default;

std::string VornikEncryptionError::qualifiedName() const { return "com.vornik.sdk.encryption.VornikEncryptionError"; }

Ed25519Error::Ed25519Error(std::string message) : VornikError(std::move(message), nullptr) {}

Ed25519Error::~Ed25519Error() = default;

std::string Ed25519Error::qualifiedName() const { return "com.vornik.sdk.encryption.Ed25519Error"; }

}  // namespace vornik::sdk::encryption
