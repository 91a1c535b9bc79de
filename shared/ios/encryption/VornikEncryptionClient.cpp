/*
 * Wraps the native encryption manager's calls that report failure through an error slot. Each
 * method declares an empty slot and copies its byte arrays into data objects before calling the
 * manager. It raises the operation's error type when the slot was filled, and only then converts
 * the answer. The master key is fetched once by the constructor and handed to every encrypt and
 * decrypt call. WipedOnExit guards overwrite the plain texts, keys and decrypted answers the
 * client made or received when the method leaves, whether it returns or raises.
 */
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"

#include <optional>
#include <utility>

#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/platform/foundation/Error.h"
#include "vornik/shared/common/data/Ed25519KeyPair.h"
#include "vornik/shared/common/encryption/VornikEncryptionError.h"
#include "vornik/shared/ios/encryption/DataConversions.h"

namespace vornik::sdk::encryption {
namespace {

using Slot = std::optional<platform::Error>;

// The platform always has a localized description for an error, so the "null" of an error without
// one cannot occur here.
std::string describe(const platform::Error& error) { return error.localizedDescription(); }

// Raises `Failure` with `prefix` and the slot's error when the slot holds one.
template <class Failure>
void raiseIfFailed(const Slot& slot, const char* prefix) {
  // `prefix + describe(...)` builds a std::string, so for example "Error encrypting data: " with
  // the description "boom" gives "Error encrypting data: boom".
  if (slot) throw Failure(prefix + describe(*slot));
}

// The manager takes and answers secrets (keys, plain texts) in data objects, which have no wiping
// storage of their own: the client overwrites the ones it made or received once they are used.
class WipedOnExit {
 public:
  explicit WipedOnExit(platform::Data* data) : data_(data) {}
  // Keeps a pointer into the optional, so the optional must stay alive and keep its value until
  // the guard dies; an absent optional means nothing is wiped.
  explicit WipedOnExit(std::optional<platform::Data>& data) : data_(data ? &*data : nullptr) {}
  ~WipedOnExit() {
    if (data_ != nullptr) data_->wipe();
  }
  WipedOnExit(const WipedOnExit&) = delete;
  WipedOnExit& operator=(const WipedOnExit&) = delete;

 private:
  platform::Data* data_;
};

// Accepts a key only when the slot stayed empty: a key answered together with an error still
// raises, with that error's description.
platform::Data fetchMasterKey(native::VornikEncryptionManager& manager) {
  Slot slot;
  std::optional<platform::Data> key = manager.getEncryptionKeyWithName(kMasterKeyName, &slot);
  if (key && !slot) return std::move(*key);
  throw VornikEncryptionError(std::string("Error getting master encryption key: ") +
                              (slot ? describe(*slot) : std::string("empty result")));
}

}  // namespace

VornikEncryptionClient::VornikEncryptionClient() : VornikEncryptionClient(native::VornikEncryptionManager::shared()) {}

// `masterKey_` is initialized after `manager_` because of the declaration order, and a failed
// fetch raises out of the constructor, so no client exists without a key.
VornikEncryptionClient::VornikEncryptionClient(native::VornikEncryptionManager& manager)
    : manager_(manager), masterKey_(fetchMasterKey(manager)) {}

// Overwrites the master key's bytes before the data object is released.
VornikEncryptionClient::~VornikEncryptionClient() { masterKey_.wipe(); }

std::vector<std::uint8_t> VornikEncryptionClient::encrypt(const std::vector<std::uint8_t>& data) const {
  Slot slot;
  auto plainText = toNSData(data);
  // The guard is declared before the manager call, so the copied plain text is wiped even when
  // raiseIfFailed raises.
  const WipedOnExit wipedPlainText(&plainText);
  auto answer = manager_.encryptDataWithPlainText(plainText, masterKey_, &slot);
  // Raising before toByteArray means an answer the manager returned alongside an error is never
  // copied out.
  raiseIfFailed<VornikEncryptionError>(slot, "Error encrypting data: ");
  return toByteArray(answer);
}

std::vector<std::uint8_t> VornikEncryptionClient::decrypt(const std::vector<std::uint8_t>& data) const {
  Slot slot;
  auto answer = manager_.decryptDataWithEncryptedData(toNSData(data), masterKey_, &slot);
  // The guard is set up before the slot check, so a decrypted answer that came with an error is
  // still wiped; the sealed input copy is not guarded.
  const WipedOnExit wipedAnswer(answer);
  raiseIfFailed<VornikEncryptionError>(slot, "Error decrypting data: ");
  return toByteArray(answer);
}

void VornikEncryptionClient::createBiometricKey(const std::string& name, const std::vector<std::uint8_t>& data) const {
  Slot slot;
  manager_.persistBiometricKeyDataWithName(name, toNSData(data), &slot);  // the boolean answer plays no part
  raiseIfFailed<VornikEncryptionError>(slot, "Error creating biometric key: ");
}

std::vector<std::uint8_t> VornikEncryptionClient::retrieveBiometricKey(const std::string& name) const {
  Slot slot;
  auto answer = manager_.getBiometricKeyDataWithName(name, &slot);
  raiseIfFailed<VornikEncryptionError>(slot, "Error retrieving biometric key: ");
  return toByteArray(answer);
}

void VornikEncryptionClient::deleteBiometricKey(const std::string& name) const {
  Slot slot;
  // Uses the same manager call as deleteKey, with the caller's item name instead of the master key
  // name.
  manager_.deleteEncryptionKeyWithName(name, &slot);
  raiseIfFailed<VornikEncryptionError>(slot, "Error deleting biometric key: ");
}

void VornikEncryptionClient::deleteKey() const {
  Slot slot;
  manager_.deleteEncryptionKeyWithName(kMasterKeyName, &slot);
  raiseIfFailed<VornikEncryptionError>(slot, "Error deleting master key: ");
}

std::vector<std::uint8_t> VornikEncryptionClient::generateCodeVerifier() const {
  return toByteArray(manager_.generateCodeVerifier());
}

std::vector<std::uint8_t> VornikEncryptionClient::generateCodeChallenge(const std::vector<std::uint8_t>& codeVerifier) const {
  return toByteArray(manager_.generateCodeChallengeWithChallenge(toNSData(codeVerifier)));
}

std::vector<std::uint8_t> VornikEncryptionClient::signEd25519(const std::vector<std::uint8_t>& key,
                                                              const std::vector<std::uint8_t>& data) const {
  Slot slot;
  auto keyData = toNSData(key);
  const WipedOnExit wipedKey(&keyData);
  auto answer = manager_.signEd25519WithKey(keyData, toNSData(data), &slot);
  // The Ed25519 operations raise Ed25519Error rather than VornikEncryptionError.
  raiseIfFailed<Ed25519Error>(slot, "Error signing challenge: ");
  return toByteArray(answer);
}

std::shared_ptr<const data::Ed25519KeyPair> VornikEncryptionClient::generateEd25519KeyPair() const {
  auto entries = manager_.generateEd25519KeyPair();
  const auto privateKey = entries.find("privateKey");
  // The private entry's guard exists before either raise below, so the private key is wiped when
  // the public key is missing too. It also runs after the return expression has copied the key
  // out.
  const WipedOnExit wipedPrivateKey(privateKey == entries.end() ? nullptr : &privateKey->second);
  const auto publicKey = entries.find("publicKey");
  // The public key is checked first, so an empty map reports "Missing public key".
  if (publicKey == entries.end()) throw Ed25519Error("Missing public key");
  auto publicBytes = toByteArray(publicKey->second);
  if (privateKey == entries.end()) throw Ed25519Error("Missing private key");
  return std::make_shared<const data::Ed25519KeyPair>(std::move(publicBytes), toByteArray(privateKey->second));
}

std::vector<std::uint8_t> VornikEncryptionClient::deriveEd25519PublicKeyFromPrivateKeyBytes(
    const std::vector<std::uint8_t>& privateKeyBytes) const {
  Slot slot;
  auto keyData = toNSData(privateKeyBytes);
  // The private key copy is wiped on leaving, on success and on raise alike.
  const WipedOnExit wipedKey(&keyData);
  auto answer = manager_.deriveEd25519PublicKeyFromPrivateKeyBytesWithPrivateKeyData(keyData, &slot);
  raiseIfFailed<Ed25519Error>(slot, "Error deriving public key: ");
  return toByteArray(answer);
}

}  // namespace vornik::sdk::encryption
