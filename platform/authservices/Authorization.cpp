/*
 * Defines the passkey request, provider and credential types, whose constructors move their
 * arguments into members. The provider's create checks the relying party identifier before any
 * request can be made. Each request the provider makes gets its own copy of that checked
 * identifier. The two base classes' destructors are defined out of line here.
 */
#include "vornik/platform/authservices/Authorization.h"

#include <utility>

#include "vornik/platform/foundation/PropertyListTree.h"

namespace vornik::platform::authservices {

AuthorizationRequest::~AuthorizationRequest() = default;
AuthorizationCredential::~AuthorizationCredential() = default;

PlatformPublicKeyCredentialRegistrationRequest::PlatformPublicKeyCredentialRegistrationRequest(
    std::string relyingPartyIdentifier, Data challenge, std::string name, Data userID)
    : relyingPartyIdentifier_(std::move(relyingPartyIdentifier)),
      challenge_(std::move(challenge)),
      name_(std::move(name)),
      userID_(std::move(userID)) {}

PlatformPublicKeyCredentialAssertionRequest::PlatformPublicKeyCredentialAssertionRequest(
    std::string relyingPartyIdentifier, Data challenge, std::vector<Data> allowedCredentials)
    : relyingPartyIdentifier_(std::move(relyingPartyIdentifier)),
      challenge_(std::move(challenge)),
      allowedCredentials_(std::move(allowedCredentials)) {}

std::shared_ptr<PlatformPublicKeyCredentialProvider> PlatformPublicKeyCredentialProvider::create(
    const std::string& relyingPartyIdentifier) {
  // Bytes from 0x80 up are allowed for internationalised names, but only as valid UTF-8: the id is
  // hashed and sent in the client data as text.
  if (relyingPartyIdentifier.empty() || !detail::isValidUtf8(relyingPartyIdentifier)) return nullptr;
  // Each byte is checked alone, and the identifier is kept as given, with no lower-casing.
  // Multi-byte UTF-8 passes because all its bytes are 0x80 or above, so "bücher.example" is
  // accepted while "a b.com" fails on the blank.
  for (const char c : relyingPartyIdentifier) {
    // Without the cast, bytes above 0x7F could be negative as char and fail the u >= 0x80 test.
    const auto u = static_cast<unsigned char>(c);
    const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                         u == '-' || u == '_' || u >= 0x80;
    if (!allowed) return nullptr;
  }
  // The constructor is private, so std::make_shared cannot be used; new inside this member can
  // reach it.
  return std::shared_ptr<PlatformPublicKeyCredentialProvider>(
      new PlatformPublicKeyCredentialProvider(relyingPartyIdentifier));
}

PlatformPublicKeyCredentialProvider::PlatformPublicKeyCredentialProvider(std::string relyingPartyIdentifier)
    : relyingPartyIdentifier_(std::move(relyingPartyIdentifier)) {}

std::shared_ptr<PlatformPublicKeyCredentialRegistrationRequest>
PlatformPublicKeyCredentialProvider::createCredentialRegistrationRequest(const Data& challenge,
                                                                         const std::string& name,
                                                                         const Data& userID) const {
  // Nothing checks the size or content of challenge, name or userID, so empty values are accepted.
  return std::make_shared<PlatformPublicKeyCredentialRegistrationRequest>(relyingPartyIdentifier_, challenge, name,
                                                                          userID);
}

std::shared_ptr<PlatformPublicKeyCredentialAssertionRequest>
PlatformPublicKeyCredentialProvider::createCredentialAssertionRequest(const Data& challenge) const {
  // allowedCredentials stays empty, which means any passkey of the relying party.
  return std::make_shared<PlatformPublicKeyCredentialAssertionRequest>(relyingPartyIdentifier_, challenge);
}

PublicKeyCredentialRegistration::PublicKeyCredentialRegistration(Data credentialID, Data rawClientDataJSON,
                                                                 Data rawAttestationObject)
    : credentialID_(std::move(credentialID)),
      rawClientDataJSON_(std::move(rawClientDataJSON)),
      rawAttestationObject_(std::move(rawAttestationObject)) {}

PublicKeyCredentialAssertion::PublicKeyCredentialAssertion(Data credentialID, Data rawClientDataJSON,
                                                           Data rawAuthenticatorData, Data signature, Data userID)
    : credentialID_(std::move(credentialID)),
      rawClientDataJSON_(std::move(rawClientDataJSON)),
      rawAuthenticatorData_(std::move(rawAuthenticatorData)),
      signature_(std::move(signature)),
      userID_(std::move(userID)) {}

}  // namespace vornik::platform::authservices
