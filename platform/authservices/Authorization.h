// What an authorization controller is asked for and what it answers: requests for platform
// passkeys (WebAuthn public-key credentials kept on this device) and the credentials they yield.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/Data.h"

namespace vornik::platform::authservices {

/// Base of every request a controller performs. Immutable once made; any thread may read it.
class VORNIK_PLATFORM_EXPORT AuthorizationRequest {
 public:
  virtual ~AuthorizationRequest();
};

/// A request to create a new passkey for a relying party.
class VORNIK_PLATFORM_EXPORT PlatformPublicKeyCredentialRegistrationRequest final : public AuthorizationRequest {
 public:
  PlatformPublicKeyCredentialRegistrationRequest(std::string relyingPartyIdentifier, Data challenge, std::string name,
                                                 Data userID);
  const std::string& relyingPartyIdentifier() const { return relyingPartyIdentifier_; }
  const Data& challenge() const { return challenge_; }
  const std::string& name() const { return name_; }
  const Data& userID() const { return userID_; }

 private:
  std::string relyingPartyIdentifier_;
  Data challenge_;
  std::string name_;
  Data userID_;
};

/// A request to sign a challenge with an existing passkey of a relying party.
class VORNIK_PLATFORM_EXPORT PlatformPublicKeyCredentialAssertionRequest final : public AuthorizationRequest {
 public:
  PlatformPublicKeyCredentialAssertionRequest(std::string relyingPartyIdentifier, Data challenge,
                                              std::vector<Data> allowedCredentials = {});
  const std::string& relyingPartyIdentifier() const { return relyingPartyIdentifier_; }
  const Data& challenge() const { return challenge_; }
  /// Credential ids the relying party accepts; empty means any passkey of the relying party.
  const std::vector<Data>& allowedCredentials() const { return allowedCredentials_; }

 private:
  std::string relyingPartyIdentifier_;
  Data challenge_;
  std::vector<Data> allowedCredentials_;
};

/// Makes passkey requests for one relying party.
class VORNIK_PLATFORM_EXPORT PlatformPublicKeyCredentialProvider final {
 public:
  /// A provider for `relyingPartyIdentifier` (a domain name such as "example.com"), or null when
  /// the identifier is empty, is not valid UTF-8, or holds characters that no domain name holds
  /// (blanks, '/', ':', control characters, ...).
  static std::shared_ptr<PlatformPublicKeyCredentialProvider> create(const std::string& relyingPartyIdentifier);

  const std::string& relyingPartyIdentifier() const { return relyingPartyIdentifier_; }

  /// Requests; the byte arguments are copied. Never fail.
  std::shared_ptr<PlatformPublicKeyCredentialRegistrationRequest> createCredentialRegistrationRequest(
      const Data& challenge, const std::string& name, const Data& userID) const;
  std::shared_ptr<PlatformPublicKeyCredentialAssertionRequest> createCredentialAssertionRequest(
      const Data& challenge) const;

 private:
  explicit PlatformPublicKeyCredentialProvider(std::string relyingPartyIdentifier);
  std::string relyingPartyIdentifier_;
};

/// Base of every credential an authorization yields. Immutable; any thread may read it.
class VORNIK_PLATFORM_EXPORT AuthorizationCredential {
 public:
  virtual ~AuthorizationCredential();
};

/// A new passkey: WebAuthn's registration response.
class VORNIK_PLATFORM_EXPORT PublicKeyCredentialRegistration final : public AuthorizationCredential {
 public:
  PublicKeyCredentialRegistration(Data credentialID, Data rawClientDataJSON, Data rawAttestationObject);
  const Data& credentialID() const { return credentialID_; }
  /// The client data exactly as signed: UTF-8 JSON with "type", "challenge" and "origin".
  const Data& rawClientDataJSON() const { return rawClientDataJSON_; }
  /// The CBOR attestation object ("none" attestation) with the authenticator data.
  const Data& rawAttestationObject() const { return rawAttestationObject_; }

 private:
  Data credentialID_;
  Data rawClientDataJSON_;
  Data rawAttestationObject_;
};

/// A signature by an existing passkey: WebAuthn's assertion response.
class VORNIK_PLATFORM_EXPORT PublicKeyCredentialAssertion final : public AuthorizationCredential {
 public:
  PublicKeyCredentialAssertion(Data credentialID, Data rawClientDataJSON, Data rawAuthenticatorData, Data signature,
                               Data userID);
  const Data& credentialID() const { return credentialID_; }
  const Data& rawClientDataJSON() const { return rawClientDataJSON_; }
  const Data& rawAuthenticatorData() const { return rawAuthenticatorData_; }
  /// ECDSA P-256 signature (DER) over the authenticator data and the SHA-256 of the client data.
  const Data& signature() const { return signature_; }
  /// The user id given when the passkey was registered.
  const Data& userID() const { return userID_; }

 private:
  Data credentialID_;
  Data rawClientDataJSON_;
  Data rawAuthenticatorData_;
  Data signature_;
  Data userID_;
};

/// The outcome of a successful request.
struct VORNIK_PLATFORM_EXPORT Authorization {
  std::shared_ptr<const AuthorizationCredential> credential;
};

}  // namespace vornik::platform::authservices
