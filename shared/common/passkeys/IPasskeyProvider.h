// The passkey operations that the host calls.
#pragma once

#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"

namespace vornik::sdk::data {
class VornikDispatchers;
}

namespace vornik::sdk::passkeys {

class PasskeysParameters;

/// Registers and uses platform passkeys for the relying party that the parameters name.
class VORNIK_SDK_EXPORT IPasskeyProvider {
 public:
  virtual ~IPasskeyProvider();

  /// Whether passkeys can be asked for at all.
  virtual bool isSupported() const = 0;

  /// Creates a passkey from the registration options `json` (the server's WebAuthn options text;
  /// "challenge" and "user" with "displayName" and "id" are read, other keys are skipped) and
  /// answers the new credential's client-data JSON text. `dispatchers` is not used: the operation
  /// runs in the caller's context. Raises only PasskeysException (see its cause).
  virtual asio::awaitable<std::string> createPublicKeyCredential(std::shared_ptr<const PasskeysParameters> parameters,
                                                                 std::shared_ptr<const data::VornikDispatchers> dispatchers,
                                                                 std::string json) = 0;

  /// Signs in with a passkey for the assertion options `json` ("challenge" is read; "userId" is
  /// read and not used) and answers the assertion's client-data JSON text. As above otherwise.
  virtual asio::awaitable<std::string> getPublicKeyCredential(std::shared_ptr<const PasskeysParameters> parameters,
                                                              std::shared_ptr<const data::VornikDispatchers> dispatchers,
                                                              std::string json) = 0;
};

}  // namespace vornik::sdk::passkeys
