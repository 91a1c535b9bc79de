// The software platform authenticator of this machine: passkeys as P-256 keys in the keychain.
#pragma once

#include <atomic>
#include <memory>
#include <variant>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/authservices/AuthorizationController.h"

namespace vornik::platform::authservices {

/// Answers passkey registration and assertion requests the way a platform authenticator does:
/// - registration: after the device owner authenticated (localauth, policy DeviceOwnerAuthentication,
///   biometry or passcode), makes a new P-256 key and a random 16-byte credential id, keeps the key
///   with the user id and name in a keychain item of the relying party (readable while the device
///   is unlocked, never leaving the device), and answers the client data, and a "none" attestation
///   object whose authenticator data holds the SHA-256 of the relying party id, the flags user
///   present, user verified and attested credential data, a sign count of 0, a zero AAGUID, the
///   credential id and the public key as a COSE key (ES256); the key is stored only once all of
///   that was built, so a registration that fails or is cancelled stores nothing;
/// - assertion: looks up the relying party's passkeys (the newest readable one when several fit),
///   and after the device owner authenticated decodes that one key and signs the authenticator data
///   (flags user present and user verified, sign count 0) followed by the SHA-256 of the client data.
/// Private keys live only in storage that is wiped when freed, on every path.
/// The client data is the WebAuthn JSON {"type":"webauthn.create" or "webauthn.get","challenge":
/// <the challenge in unpadded base64url>,"origin":"https://" + relying party id}.
///
/// Errors (kAuthorizationErrorDomain): Canceled when the user cancelled the prompt, when no passkey
/// of the relying party exists, or when the controller was cancelled; Failed when the device has no
/// passcode, the user could not be verified, the keychain cannot be used, the stored passkey
/// cannot be read, or the relying party id is one that PlatformPublicKeyCredentialProvider::create
/// refuses (then before any prompt); NotHandled for a request of another kind. Only the first
/// request of a list is answered. Stateless; thread-safe.
class VORNIK_PLATFORM_EXPORT PlatformPasskeyAuthenticator final : public AuthorizationBackend {
 public:
  std::variant<Authorization, Error> perform(const std::vector<std::shared_ptr<const AuthorizationRequest>>& requests,
                                             RequestOptions options, const std::atomic<bool>& cancelled) override;
};

}  // namespace vornik::platform::authservices
