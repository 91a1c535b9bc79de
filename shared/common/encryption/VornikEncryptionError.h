// Failures of the encryption client.
#pragma once

#include <string>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/VornikError.h"

namespace vornik::sdk::encryption {

/// A failure that the native encryption manager reported for the master key, AES-GCM or a
/// biometric key: the operation's message prefix followed by the native error's localized
/// description. The native error is not kept as cause. Immutable; safe to read from any thread.
class VORNIK_SDK_EXPORT VornikEncryptionError final : public data::VornikError {
 public:
  explicit VornikEncryptionError(std::string message);
  ~VornikEncryptionError() override;
  std::string qualifiedName() const override;
};

/// A failure of the Ed25519 operations: signing, key-pair generation, public-key derivation.
/// Immutable; safe to read from any thread.
class VORNIK_SDK_EXPORT Ed25519Error final : public data::VornikError {
 public:
  explicit Ed25519Error(std::string message);
  ~Ed25519Error() override;
  std::string qualifiedName() const override;
};

}  // namespace vornik::sdk::encryption
