/*
 * Acts as a software platform passkey authenticator: perform hands the first request to
 * registerPasskey or assertPasskey, and every helper below ends a request by throwing Refusal,
 * which perform turns back into an Error. Registration checks the relying party id, prompts the
 * device owner, makes a P-256 key and random id, builds the authenticator data, "none" attestation
 * and client data, then stores the DER key as a JSON record in the keychain. Assertion reads the
 * relying party's records back with findPasskeys, prompts, decodes one key and signs. The shared
 * cancel flag is checked at fixed points between these steps, not polled.
 */
#include "vornik/platform/authservices/PlatformPasskeyAuthenticator.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "vornik/platform/crypto/OpenSsl.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/SecretBytes.h"
#include "vornik/platform/foundation/SecretJson.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/localauth/AuthenticationDevice.h"
#include "vornik/platform/security/Keychain.h"
#include "vornik/platform/security/SecureRandom.h"

namespace vornik::platform::authservices {
namespace {

using Bytes = std::vector<std::uint8_t>;
using crypto::internal::MdContext;
using crypto::internal::PKey;
using localauth::AuthenticationErrorCode;
using Outcome = std::variant<Authorization, Error>;

// Bits of the authenticator data flags byte: registration sets all three (0x45), assertion only
// the first two (0x05).
constexpr std::uint8_t kFlagUserPresent = 0x01;
constexpr std::uint8_t kFlagUserVerified = 0x04;
constexpr std::uint8_t kFlagAttestedCredentialData = 0x40;
// Written into the authenticator data as a two-byte big-endian length, 0x00 0x10.
constexpr std::size_t kCredentialIdSize = 16;

// A failure that ends a request with an error of the controller.
struct Refusal {
  Error error;
};

// Caught only in perform, so any helper can end the whole request from any depth with this error.
[[noreturn]] void refuse(AuthorizationErrorCode code, const std::string& description) {
  throw Refusal{authorizationError(code, description)};
}

// Standard Base64 made unpadded base64url: bytes FB FF encode as "+/8=", which becomes "-_8".
std::string base64Url(const Bytes& bytes) {
  std::string text = base64Encode(bytes);
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  // Padding only ever trails, so erasing from the first '=' removes all of it.
  text.erase(std::find(text.begin(), text.end(), '='), text.end());
  return text;
}

Bytes sha256(const Bytes& data) {
  Bytes digest(32);
  unsigned int size = 0;
  // SHA-256 always writes 32 bytes, so the digest is not resized to size.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
    refuse(AuthorizationErrorCode::Failed, "SHA-256 failed: " + crypto::internal::drainErrors());
  }
  return digest;
}

void append(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// CBOR (RFC 8949): the head of a data item of `major` type with argument `value`.
void cborHead(Bytes& out, std::uint8_t major, std::uint64_t value) {
  // The major type fills the top three bits; an argument below 24 goes in the low five, otherwise
  // 24, 25 or 26 announce 1, 2 or 4 big-endian bytes. A map of 5 pairs is 0xA5; a 32-byte byte
  // string is 0x58 0x20.
  const auto type = static_cast<std::uint8_t>(major << 5);
  if (value < 24) {
    out.push_back(type | static_cast<std::uint8_t>(value));
  } else if (value <= 0xFF) {
    out.push_back(type | 24);
    out.push_back(static_cast<std::uint8_t>(value));
  } else if (value <= 0xFFFF) {
    out.push_back(type | 25);
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
  } else {
    out.push_back(type | 26);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}
void cborInt(Bytes& out, std::int64_t value) {
  if (value >= 0) {
    cborHead(out, 0, static_cast<std::uint64_t>(value));
  } else {
    // CBOR keeps a negative n as -1-n under major type 1: -7 becomes 6, giving 0x26; -1 gives 0x20
    // and -3 gives 0x22.
    cborHead(out, 1, static_cast<std::uint64_t>(-1 - value));
  }
}
void cborBytes(Bytes& out, const Bytes& bytes) {
  cborHead(out, 2, bytes.size());
  append(out, bytes);
}
void cborText(Bytes& out, std::string_view text) {
  cborHead(out, 3, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

// The public key as a COSE key: EC2 (1: 2), ES256 (3: -7), curve P-256 (-1: 1), x (-2), y (-3).
Bytes coseKey(const EVP_PKEY* key) {
  // An uncompressed P-256 point is 0x04, then 32 bytes of x and 32 of y; any other size or first
  // byte is refused.
  std::array<std::uint8_t, 65> point{};
  std::size_t size = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &size) != 1 ||
      size != 65 || point[0] != 0x04) {
    refuse(AuthorizationErrorCode::Failed, "The passkey's public key cannot be read");
  }
  Bytes out;
  // This key encodes as 77 bytes: 1 map head, three 2-byte pairs, and two pairs of 1-byte label,
  // 0x58 0x20 and 32 coordinate bytes.
  cborHead(out, 5, 5);
  cborInt(out, 1), cborInt(out, 2);
  cborInt(out, 3), cborInt(out, -7);
  cborInt(out, -1), cborInt(out, 1);
  cborInt(out, -2), cborBytes(out, Bytes(point.begin() + 1, point.begin() + 33));
  cborInt(out, -3), cborBytes(out, Bytes(point.begin() + 33, point.end()));
  return out;
}

// The JSON is assembled by hand in a fixed member order; the challenge is unpadded base64url.
Bytes clientDataJSON(std::string_view type, const Data& challenge, const std::string& relyingParty) {
  // The relying party id holds no character that JSON would escape (PlatformPublicKeyCredentialProvider).
  const std::string text = R"({"type":")" + std::string(type) + R"(","challenge":")" + base64Url(challenge.vector()) +
                           R"(","origin":"https://)" + relyingParty + R"("})";
  return Bytes(text.begin(), text.end());
}

Bytes authenticatorDataHead(const std::string& relyingParty, std::uint8_t flags) {
  // The 37-byte fixed part of the authenticator data in both ceremonies: 32-byte relying party
  // hash, one flags byte, four counter bytes.
  Bytes data = sha256(Bytes(relyingParty.begin(), relyingParty.end()));
  data.push_back(flags);
  data.insert(data.end(), {0, 0, 0, 0});  // sign count: passkeys report none
  return data;
}

// One service per relying party, with each credential id as an account; findPasskeys queries by
// this service alone.
std::string serviceOf(const std::string& relyingParty) { return "vornik.platform.passkey:" + relyingParty; }

// Asks the device owner to authenticate; refuses the request when they do not.
void verifyUser(const std::string& reason) {
  const auto device = localauth::currentAuthenticationDevice();
  // Unavailability is checked before prompting: PasscodeNotSet is refused without a prompt, and
  // any other reason skips authenticate and goes to the switch below.
  auto failure = localauth::policyUnavailability(*device, localauth::Policy::DeviceOwnerAuthentication);
  if (failure == AuthenticationErrorCode::PasscodeNotSet) {
    refuse(AuthorizationErrorCode::Failed, "Passkeys need a device passcode.");
  }
  if (!failure) failure = device->authenticate(localauth::Policy::DeviceOwnerAuthentication, {reason, {}, {}});
  if (!failure) return;
  // refuse never returns, so no case falls through: the three cancellations give Canceled and
  // every other code gives Failed.
  switch (*failure) {
    case AuthenticationErrorCode::UserCancel:
    case AuthenticationErrorCode::SystemCancel:
    case AuthenticationErrorCode::AppCancel:
      refuse(AuthorizationErrorCode::Canceled, "The user canceled the request.");
    default:
      refuse(AuthorizationErrorCode::Failed, "The user could not be verified.");
  }
}

// Reads the flag once; a cancel during the prompt takes effect only when the next check runs.
void checkNotCancelled(const std::atomic<bool>& cancelled) {
  if (cancelled.load()) refuse(AuthorizationErrorCode::Canceled, "The operation was canceled.");
}

[[noreturn]] void keychainFailure(security::OSStatus status) {
  refuse(AuthorizationErrorCode::Failed, "The passkey store cannot be used (status " + std::to_string(status) + ").");
}

// The key in the form the keychain item keeps (DER, as i2d_PrivateKey writes it).
SecretBytes privateKeyDer(const EVP_PKEY* key) {
  // Called first with null to learn the length, then again to write into wiped storage; i2d
  // advances cursor, so der.data() is left unmoved.
  const int size = i2d_PrivateKey(key, nullptr);
  if (size <= 0) refuse(AuthorizationErrorCode::Failed, "The key cannot be encoded");
  SecretBytes der(static_cast<std::size_t>(size));
  unsigned char* cursor = der.data();
  if (i2d_PrivateKey(key, &cursor) != size) refuse(AuthorizationErrorCode::Failed, "The key cannot be encoded");
  return der;
}

// The stored passkey: {"name":...,"privateKey":<Base64>,"userID":<Base64>}, the layout that
// nlohmann::json writes for these keys, built without a text copy of the key outside wiped storage.
SecretBytes storedRecord(const SecretBytes& privateKey, const PlatformPublicKeyCredentialRegistrationRequest& request) {
  // With the replace handler, invalid UTF-8 in the name becomes a replacement character instead of
  // throwing. {"name":"x"} dumps as that text, and pop_back leaves {"name":"x" for the key field
  // to follow.
  std::string head =
      nlohmann::json{{"name", request.name()}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  head.pop_back();  // the closing brace
  const std::string_view keyField = R"(,"privateKey":")";
  // The user id is not secret, so it is built in an ordinary string.
  const std::string tail = R"(","userID":")" + base64Encode(request.userID().vector()) + R"("})";
  const SecretBytes encodedKey = base64EncodeSecret(privateKey);
  SecretBytes record;
  record.reserve(head.size() + keyField.size() + encodedKey.size() + tail.size());
  record.insert(record.end(), head.begin(), head.end());
  record.insert(record.end(), keyField.begin(), keyField.end());
  record.insert(record.end(), encodedKey.begin(), encodedKey.end());
  record.insert(record.end(), tail.begin(), tail.end());
  return record;
}

// Requests can be made without a provider: the id gets the provider's check before any prompt.
void checkRelyingParty(const std::string& relyingParty) {
  // Only whether create succeeds matters; the provider it makes is discarded.
  if (!PlatformPublicKeyCredentialProvider::create(relyingParty)) {
    refuse(AuthorizationErrorCode::Failed, "The relying party identifier is not valid.");
  }
}

Outcome registerPasskey(const PlatformPublicKeyCredentialRegistrationRequest& request,
                        const std::atomic<bool>& cancelled) {
  const auto& relyingParty = request.relyingPartyIdentifier();
  checkRelyingParty(relyingParty);
  // The prompt comes before any key exists, and the check after it catches a cancel made while the
  // prompt was shown.
  verifyUser("Save a passkey for " + relyingParty);
  checkNotCancelled(cancelled);

  PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) refuse(AuthorizationErrorCode::Failed, "Key generation failed: " + crypto::internal::drainErrors());
  Bytes credentialId(kCredentialIdSize);
  if (security::randomCopyBytes(credentialId) != security::kStatusSuccess) {
    refuse(AuthorizationErrorCode::Failed, "No random bytes for the credential id");
  }

  Bytes authenticatorData =
      authenticatorDataHead(relyingParty, kFlagUserPresent | kFlagUserVerified | kFlagAttestedCredentialData);
  // Then a zero AAGUID, the id length, the 16-byte id and the 77-byte COSE key: 37 + 16 + 2 + 16 +
  // 77 = 148 bytes.
  authenticatorData.insert(authenticatorData.end(), 16, 0);  // AAGUID
  authenticatorData.push_back(static_cast<std::uint8_t>(credentialId.size() >> 8));
  authenticatorData.push_back(static_cast<std::uint8_t>(credentialId.size()));
  append(authenticatorData, credentialId);
  append(authenticatorData, coseKey(key.get()));

  // Keys in the canonical CBOR order: shorter first.
  Bytes attestation;
  // Three pairs (0xA3), with keys "fmt", "attStmt" and "authData" of 3, 7 and 8 characters;
  // attStmt is the empty map 0xA0.
  cborHead(attestation, 5, 3);
  cborText(attestation, "fmt"), cborText(attestation, "none");
  cborText(attestation, "attStmt"), cborHead(attestation, 5, 0);
  cborText(attestation, "authData"), cborBytes(attestation, authenticatorData);

  // Built before storing but returned only after itemAdd succeeds.
  auto credential = std::make_shared<const PublicKeyCredentialRegistration>(
      Data(credentialId), Data(clientDataJSON("webauthn.create", request.challenge(), relyingParty)),
      Data(std::move(attestation)));

  // Stored last: a ceremony that fails or is cancelled before this point leaves no passkey that
  // the relying party never learnt about.
  security::ItemQuery item;
  // 16 id bytes give 22 base64url characters; findPasskeys restores the padding to decode them.
  item.account = base64Url(credentialId);
  item.service = serviceOf(relyingParty);
  item.valueData = storedRecord(privateKeyDer(key.get()), request);
  item.accessible = security::Accessibility::WhenUnlockedThisDeviceOnly;
  // The last cancel check: once it passes, a cancel can no longer stop the item from being added.
  checkNotCancelled(cancelled);
  if (const auto status = security::itemAdd(item); status != security::kStatusSuccess) keychainFailure(status);
  return Authorization{std::move(credential)};
}

// A passkey found before the user was verified: its key is still in its stored, encoded form.
struct StoredPasskey {
  // Raw id bytes, decoded back from the item's account.
  Bytes credentialId;
  // The Base64 text of the DER key, still undecoded.
  SecretBytes encodedPrivateKey;
  Bytes userID;
};

// The relying party's passkeys that `allowed` admits (all when empty), oldest first; items that
// cannot be read are passed over.
std::vector<StoredPasskey> findPasskeys(const std::string& relyingParty, const std::vector<Data>& allowed) {
  security::ItemQuery query;
  query.service = serviceOf(relyingParty);
  query.returnAttributes = true;
  query.returnData = true;
  query.matchLimit = security::MatchLimit::All;
  security::ItemResult result;
  const auto status = security::itemCopyMatching(query, &result);
  // No items is not an error here; assertPasskey turns the empty list into Canceled.
  if (status == security::kStatusItemNotFound) return {};
  if (status != security::kStatusSuccess) keychainFailure(status);
  const auto* items = std::get_if<std::vector<security::ItemAttributes>>(&result);
  // A result of any other shape counts as a decode failure of the keychain.
  if (items == nullptr) keychainFailure(security::kStatusDecode);
  std::vector<StoredPasskey> passkeys;
  for (const auto& item : *items) {
    std::string id = item.account;
    std::replace(id.begin(), id.end(), '-', '+');
    std::replace(id.begin(), id.end(), '_', '/');
    while (id.size() % 4 != 0) id += '=';
    auto credentialId = base64Decode(id);
    // Items whose id or data cannot be read are skipped, not reported.
    if (!credentialId || !item.valueData) continue;
    if (!allowed.empty() &&
        std::none_of(allowed.begin(), allowed.end(), [&](const Data& a) { return a.vector() == *credentialId; })) {
      continue;
    }
    // The record is read straight into wiped storage: a JSON parser would keep the key's characters
    // in buffers of its own.
    static constexpr std::string_view kFields[] = {"privateKey", "userID"};
    std::vector<std::optional<SecretJsonValue>> fields;
    try {
      // Members come back in kFields order; a malformed record throws and is skipped like the
      // others.
      fields = readSecretJsonMembers(*item.valueData, kFields);
    } catch (const InvalidArgumentException&) {
      continue;
    }
    auto& privateKey = fields[0];
    const auto& userIDText = fields[1];
    // Both members must be JSON strings; any other kind, or a missing member, skips the item.
    if (!privateKey || privateKey->kind != SecretJsonValue::Kind::String || !userIDText ||
        userIDText->kind != SecretJsonValue::Kind::String) {
      continue;
    }
    auto userID = base64Decode(
        std::string_view(reinterpret_cast<const char*>(userIDText->text.data()), userIDText->text.size()));
    if (!userID) continue;
    // The key stays Base64 here; decoding waits until the owner has been verified in
    // assertPasskey.
    passkeys.push_back({std::move(*credentialId), std::move(privateKey->text), std::move(*userID)});
  }
  return passkeys;
}

Bytes signEs256(std::span<const std::uint8_t> privateKey, const Bytes& message) {
  const unsigned char* cursor = privateKey.data();
  // d2i_AutoPrivateKey detects the key type from the DER itself.
  PKey key(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(privateKey.size())));
  if (!key) refuse(AuthorizationErrorCode::Failed, "The stored passkey cannot be read");
  MdContext context(EVP_MD_CTX_new());
  std::size_t size = 0;
  // The first EVP_DigestSign, with no buffer, only reports the largest size; a DER ECDSA signature
  // on P-256 can be shorter, hence the resize after the second call.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &size, message.data(), message.size()) != 1) {
    refuse(AuthorizationErrorCode::Failed, "Signing failed: " + crypto::internal::drainErrors());
  }
  Bytes signature(size);
  if (EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()) != 1) {
    refuse(AuthorizationErrorCode::Failed, "Signing failed: " + crypto::internal::drainErrors());
  }
  signature.resize(size);
  return signature;
}

Outcome assertPasskey(const PlatformPublicKeyCredentialAssertionRequest& request, const std::atomic<bool>& cancelled) {
  const auto& relyingParty = request.relyingPartyIdentifier();
  checkRelyingParty(relyingParty);
  // The lookup runs before the prompt, so with no matching passkey the owner is never asked.
  auto passkeys = findPasskeys(relyingParty, request.allowedCredentials());
  if (passkeys.empty()) refuse(AuthorizationErrorCode::Canceled, "No credentials available for login.");
  verifyUser("Sign in to " + relyingParty);
  checkNotCancelled(cancelled);

  // Only the key that signs is decoded: the newest one whose stored form is readable.
  auto passkey = passkeys.rbegin();
  std::optional<SecretBytes> privateKey;
  for (; passkey != passkeys.rend(); ++passkey) {
    const auto& encoded = passkey->encodedPrivateKey;
    privateKey = base64DecodeSecret(std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
    if (privateKey) break;
  }
  if (!privateKey) refuse(AuthorizationErrorCode::Failed, "The stored passkey cannot be read");
  Bytes clientData = clientDataJSON("webauthn.get", request.challenge(), relyingParty);
  // Only the 37-byte head with flags 0x05; assertion carries no attested credential data.
  const Bytes authenticatorData = authenticatorDataHead(relyingParty, kFlagUserPresent | kFlagUserVerified);
  // The signed message is the authenticator data followed by the client data hash: 37 + 32 = 69
  // bytes.
  Bytes signedData = authenticatorData;
  append(signedData, sha256(clientData));
  Bytes signature = signEs256(*privateKey, signedData);

  // passkey still points at the entry whose key decoded, so its id and user id are the ones
  // returned.
  auto credential = std::make_shared<const PublicKeyCredentialAssertion>(
      Data(std::move(passkey->credentialId)), Data(std::move(clientData)), Data(authenticatorData),
      Data(std::move(signature)), Data(std::move(passkey->userID)));
  return Authorization{std::move(credential)};
}

}  // namespace

std::variant<Authorization, Error> PlatformPasskeyAuthenticator::perform(
    const std::vector<std::shared_ptr<const AuthorizationRequest>>& requests, RequestOptions /*options*/,
    const std::atomic<bool>& cancelled) {
  try {
    checkNotCancelled(cancelled);
    // Only the first request is read; an empty list gives null, neither cast matches, and
    // NotHandled is returned.
    const AuthorizationRequest* request = requests.empty() ? nullptr : requests.front().get();
    if (const auto* registration = dynamic_cast<const PlatformPublicKeyCredentialRegistrationRequest*>(request)) {
      return registerPasskey(*registration, cancelled);
    }
    if (const auto* assertion = dynamic_cast<const PlatformPublicKeyCredentialAssertionRequest*>(request)) {
      return assertPasskey(*assertion, cancelled);
    }
    return authorizationError(AuthorizationErrorCode::NotHandled, "No part of this platform handles the request.");
  } catch (const Refusal& refusal) {
    return refusal.error;
  } catch (const std::exception& error) {
    return authorizationError(AuthorizationErrorCode::Failed, error.what());
  }
}

}  // namespace vornik::platform::authservices
