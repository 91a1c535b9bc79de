/*
 * Keeps named keys in a keychain store and wraps the platform cryptography for sealing, hashing,
 * signing and random bytes. Each named key item is a generic password whose account and service
 * are both its name. getEncryptionKey reads under a process-wide mutex and makes a key only when
 * the read reports item not found; if it loses an add race, it reads again or updates.
 * keychainError turns statuses into errors and adds the store's failure reason for decode,
 * not-available and I/O statuses. Each selector form runs its native form through withErrorSlot,
 * which turns a raised platform::Error into an empty answer and a filled slot.
 */
#include "vornik/native-utils/VornikEncryptionManager.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "vornik/platform/crypto/AesGcm.h"
#include "vornik/platform/crypto/Ed25519.h"
#include "vornik/platform/crypto/Sha256.h"
#include "vornik/platform/crypto/SymmetricKey.h"
#include "vornik/platform/security/Keychain.h"
#include "vornik/platform/security/SecureRandom.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::native {
namespace {

namespace crypto = platform::crypto;
namespace security = platform::security;
using Bytes = VornikEncryptionManager::Bytes;

constexpr std::size_t kCodeVerifierSize = 32;

// Each error made here has one user-information entry, key to value, with the code as given; only
// keychainError adds a second entry.
platform::Error managerError(std::int64_t code, std::string key, std::string value) {
  return platform::Error(kVornikEncryptionErrorDomain, code, {{std::move(key), std::move(value)}});
}

// The error of a keychain status: the one entry, and what failed on the machine when the store
// says so ("Error Reading Key: The keychain file ... is damaged or is not a keychain").
platform::Error keychainError(const security::KeychainStore& keychain, security::OSStatus status, std::string key,
                              std::string value) {
  // key is copied, not moved, because the description below repeats it.
  auto error = managerError(status, key, std::move(value));
  const bool fromStore = status == security::kStatusDecode || status == security::kStatusNotAvailable ||
                         status == security::kStatusIO;
  // For kStatusIO with the reason "R" and the key "Error Saving Key", the error gets a second
  // entry, the localized description "Error Saving Key: R". Any other status, or an empty reason,
  // answers the one-entry error.
  const auto reason = fromStore ? keychain.failureReason() : std::string();
  if (reason.empty()) return error;
  auto info = error.userInfo();
  info.emplace_back(platform::kLocalizedDescriptionKey, key + ": " + reason);
  return platform::Error(kVornikEncryptionErrorDomain, status, std::move(info));
}

// For instance, -25300 gives "Status=-25300".
std::string statusText(security::OSStatus status) { return "Status=" + std::to_string(status); }

// The base query of a name: a generic password whose account and service are the name.
security::ItemQuery baseQuery(const std::string& name) {
  security::ItemQuery query;
  query.itemClass = security::ItemClass::GenericPassword;
  query.account = name;
  query.service = name;
  return query;
}

// The status of a read and its data. The data is absent on any failing status, and also when the
// read succeeded without attributes or value data; callers then see a success status with no key.
struct KeyRead {
  security::OSStatus status;
  std::optional<platform::SecretBytes> data;
};

// Reads the data of one item matching `query`, without ever prompting. The status tells a missing
// item from a failed read.
KeyRead copyItemData(security::KeychainStore& keychain, security::ItemQuery query) {
  // Asking for data and attributes together makes the result the attribute form, and the check
  // below takes the value data from that form.
  query.returnData = true;
  query.returnAttributes = true;
  query.matchLimit = security::MatchLimit::One;
  query.synchronizable = security::Synchronizable::Any;
  query.authenticationUI = security::AuthenticationUI::Skip;
  security::ItemResult result;
  const auto status = keychain.itemCopyMatching(query, &result);
  if (status != security::kStatusSuccess) return {status, std::nullopt};
  auto* attributes = std::get_if<security::ItemAttributes>(&result);
  // Example: a success with no value data answers the success status and no data. getEncryptionKey
  // then raises "Error Reading Key" with "Status=0" rather than making a key.
  if (attributes == nullptr || !attributes->valueData) return {status, std::nullopt};
  return {status, std::move(*attributes->valueData)};
}

KeyRead readKeyItem(security::KeychainStore& keychain, const std::string& name) {
  return copyItemData(keychain, baseQuery(name));
}

// Reads an item written by an earlier install; nothing on any failure.
std::optional<platform::Data> readLegacyItem(security::KeychainStore& keychain, const char* service,
                                             const char* account) {
  security::ItemQuery query;
  query.service = service;
  query.account = account;
  query.itemClass = security::ItemClass::GenericPassword;
  // Only legacy items are looked up in the data-protection keychain; the base query used for named
  // keys does not set this.
  query.useDataProtectionKeychain = true;
  KeyRead read = copyItemData(keychain, std::move(query));
  // The status is dropped: a missing item and every failed read alike answer nothing.
  if (!read.data) return std::nullopt;
  return platform::Data(read.data->data(), read.data->size());
}

// The data object that a selector form answers: the caller's copy of a secret.
platform::Data dataOf(const platform::SecretBytes& secret) { return platform::Data(secret.data(), secret.size()); }

// Serialises getEncryptionKey within the process: two first calls must not make two keys. A forked
// child takes a new one (the parent's may be held by a thread the child does not have); processes
// are kept apart by the keychain itself. Never destroyed.
std::mutex* keyCreationMutexInUse = nullptr;

std::mutex& keyCreationMutex() {
  // A static's initialiser runs once even when first callers race, so the process installs one
  // mutex and one fork handler.
  static const bool made = [] {
    keyCreationMutexInUse = new std::mutex();
    ::pthread_atfork(nullptr, nullptr, [] { keyCreationMutexInUse = new std::mutex(); });
    return true;
  }();
  (void)made;
  // The pointer is read on every call, so in a forked child each later call gets the mutex the
  // handler put there.
  return *keyCreationMutexInUse;
}

// A failing secure random generator leaves no safe answer for operations that cannot fail.
[[noreturn]] void randomGeneratorFailed() {
  std::fputs("VornikEncryptionManager: the secure random generator failed\n", stderr);
  std::abort();
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    std::size_t length;
    std::uint32_t minimum;
    std::uint32_t point;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xe0) == 0xc0) {
      length = 2, minimum = 0x80, point = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
      length = 3, minimum = 0x800, point = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
      length = 4, minimum = 0x10000, point = lead & 0x07;
    } else {
      // A continuation byte (0x80 to 0xBF) used as a lead, or any byte from 0xF8 up, starts no
      // valid sequence.
      return false;
    }
    // A sequence cut off by the end of the buffer fails.
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      // Each following byte must be 10xxxxxx; its low six bits are shifted into the code point.
      if ((bytes[i + k] & 0xc0) != 0x80) return false;
      point = (point << 6) | (bytes[i + k] & 0x3f);
    }
    // Worked: C0 80 decodes to 0, below 0x80, so it is overlong. ED A0 80 decodes to 0xD800, a
    // surrogate. F4 90 80 80 decodes to 0x110000, above the limit. All three fail.
    if (point < minimum || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

// Runs a native form for a selector form: its result, or nothing and the error in the slot.
template <typename Operation>
auto withErrorSlot(VornikEncryptionManager::ErrorSlot error, Operation operation)
    -> std::optional<decltype(operation())> {
  // Only platform::Error is caught; any other exception passes to the caller. On success the slot
  // is left as it was.
  try {
    return operation();
  } catch (const platform::Error& failure) {
    if (error != nullptr) *error = failure;
    return std::nullopt;
  }
}

}  // namespace

VornikEncryptionManager& VornikEncryptionManager::shared() {
  static auto* instance = new VornikEncryptionManager();  // never destroyed
  return *instance;
}

VornikEncryptionManager::VornikEncryptionManager() : VornikEncryptionManager(security::KeychainStore::system()) {}

VornikEncryptionManager::VornikEncryptionManager(std::shared_ptr<security::KeychainStore> keychain)
    : keychain_(keychain ? std::move(keychain) : security::KeychainStore::system()) {}

VornikEncryptionManager::~VornikEncryptionManager() = default;

platform::SecretBytes VornikEncryptionManager::getEncryptionKey(const std::string& name) const {
  // The lock spans the read, the add and the recovery below. A second thread's first call
  // therefore waits, then reads the key the first one stored instead of adding its own.
  const std::lock_guard lock(keyCreationMutex());
  auto stored = readKeyItem(*keychain_, name);
  // A stored key is answered whatever its length; nothing checks that it is 32 bytes.
  if (stored.data) return std::move(*stored.data);
  // A key that exists but cannot be read now (busy or damaged store, locked device) must not be
  // replaced: everything sealed under it would be lost. Only a missing item makes a new key.
  if (stored.status != security::kStatusItemNotFound) {
    throw keychainError(*keychain_, stored.status, "Error Reading Key", statusText(stored.status));
  }

  const auto key = crypto::SymmetricKey::generate(256);
  // The 32 key bytes are copied into wiped-on-free storage. The same bytes are stored and
  // answered, so the caller gets exactly what the item holds.
  auto bytes = platform::secretCopy(key.bytes());
  auto attributes = baseQuery(name);
  attributes.valueData = bytes;
  attributes.accessible = security::Accessibility::WhenUnlockedThisDeviceOnly;
  const auto added = keychain_->itemAdd(attributes);
  if (added == security::kStatusSuccess) return bytes;
  // On any other add failure, the new key is dropped with the error; the next call starts again
  // from the read.
  if (added != security::kStatusDuplicateItem) throw keychainError(*keychain_, added, "Error Saving Key", statusText(added));

  // The item appeared after the read: another process made the key first. Use that one.
  auto winner = readKeyItem(*keychain_, name);
  if (winner.data) return std::move(*winner.data);
  // A read that fails here also raises, rather than overwrite a key another process may have
  // stored.
  if (winner.status != security::kStatusItemNotFound) {
    throw keychainError(*keychain_, winner.status, "Error Reading Key", statusText(winner.status));
  }
  // An item that the read cannot see (it needs authentication) holds the name: replace its data.
  security::ItemUpdate update;
  update.valueData = bytes;
  // Trace of this path: the first read says not found, the add says duplicate, and the second read
  // again says not found. The update then writes the new bytes into that item, and those bytes are
  // answered.
  const auto updated = keychain_->itemUpdate(baseQuery(name), update);
  if (updated != security::kStatusSuccess) throw keychainError(*keychain_, updated, "Error Updating Key", statusText(updated));
  return bytes;
}

Bytes VornikEncryptionManager::encryptData(std::span<const std::uint8_t> plainText,
                                           std::span<const std::uint8_t> withKeyData) const {
  const crypto::SymmetricKey key(withKeyData);
  // The combined form is nonce, ciphertext and tag: a 5-byte plain text gives 12 + 5 + 16 = 33
  // bytes.
  auto combined = crypto::aes_gcm::seal(plainText, key).combined();
  // A sealed box that answers no combined form is reported as a manager error with code 0 and an
  // empty value.
  if (!combined) throw managerError(0, "Encryption returned nil", "");
  return std::move(*combined);
}

platform::SecretBytes VornikEncryptionManager::decryptData(std::span<const std::uint8_t> encryptedData,
                                                           std::span<const std::uint8_t> withKeyData) const {
  const crypto::SymmetricKey key(withKeyData);
  // The size, key-length and tag checks are all the framework's; its errors pass through
  // unchanged.
  return crypto::aes_gcm::openCombined(encryptedData, key);
}

void VornikEncryptionManager::deleteEncryptionKey(const std::string& name) const {
  // Key items and biometric items are both stored under this same base query, so an item of either
  // kind with this name matches.
  const auto status = keychain_->itemDelete(baseQuery(name));
  // A missing item counts as deleted, so deleting twice succeeds both times.
  if (status != security::kStatusSuccess && status != security::kStatusItemNotFound) {
    throw keychainError(*keychain_, status, "Error deleting encryption key", statusText(status));
  }
}

void VornikEncryptionManager::persistBiometricKeyData(const std::string& name,
                                                      std::span<const std::uint8_t> keyData) const {
  std::optional<platform::Error> accessControlError;
  const auto accessControl =
      security::createAccessControl(security::Accessibility::WhenPasscodeSetThisDeviceOnly,
                                    security::kAccessControlBiometryCurrentSet, &accessControlError);
  // A null control with an error raises that error unchanged. A null control without one raises
  // the manager's "Failed to create access control" with code 0.
  if (!accessControl) {
    if (accessControlError) throw *accessControlError;
    throw managerError(0, "Error", "Failed to create access control");
  }
  auto attributes = baseQuery(name);
  attributes.valueData = platform::secretCopy(keyData);
  attributes.accessControl = accessControl;
  const auto added = keychain_->itemAdd(attributes);
  if (added == security::kStatusSuccess) return;
  if (added != security::kStatusDuplicateItem) throw keychainError(*keychain_, added, "Error Saving Key", statusText(added));
  security::ItemUpdate update;
  // attributes is not used after this, so its data is moved into the update.
  update.valueData = std::move(attributes.valueData);
  // The update carries the access control too, so an existing item of this name gets this
  // protection as well as the new data.
  update.accessControl = accessControl;
  const auto updated = keychain_->itemUpdate(baseQuery(name), update);
  if (updated != security::kStatusSuccess) throw keychainError(*keychain_, updated, "Error Updating Key", statusText(updated));
}

platform::SecretBytes VornikEncryptionManager::getBiometricKeyData(const std::string& name) const {
  auto query = baseQuery(name);
  // This read lacks the skip-prompt setting used elsewhere here, so it may show the item's
  // authentication prompt. Asking for data only makes the result the plain bytes form.
  query.returnData = true;
  query.matchLimit = security::MatchLimit::One;
  security::ItemResult result;
  const auto status = keychain_->itemCopyMatching(query, &result);
  if (status == security::kStatusSuccess) {
    // A success whose result is not plain bytes falls through and raises with that success status.
    if (auto* data = std::get_if<security::Bytes>(&result)) return std::move(*data);
  }
  // Example: status -25300 gives "Key not found" with code -25300; a cancelled prompt, -128, gives
  // "Status=-128".
  throw keychainError(*keychain_, status, "BiometricKeyException",
                     status == security::kStatusItemNotFound ? "Key not found" : statusText(status));
}

Bytes VornikEncryptionManager::generateCodeChallenge(std::span<const std::uint8_t> challenge) const {
  const auto digest = crypto::sha256(challenge);
  return Bytes(digest.begin(), digest.end());
}

Bytes VornikEncryptionManager::signEd25519(std::span<const std::uint8_t> key,
                                           std::span<const std::uint8_t> challenge) const {
  // The private key is built from the raw seed; any length but 32 raises the framework error
  // before signing.
  return crypto::Ed25519PrivateKey::fromRawRepresentation(key).signature(challenge);
}

Bytes VornikEncryptionManager::deriveEd25519PublicKeyFromPrivateKeyBytes(
    std::span<const std::uint8_t> privateKeyData) const {
  const auto privateKey = crypto::Ed25519PrivateKey::fromRawRepresentation(privateKeyData);
  const auto& raw = privateKey.publicKey().rawRepresentation();
  return Bytes(raw.begin(), raw.end());
}

std::optional<std::string> VornikEncryptionManager::decryptDataFromLegacyInstall(
    std::span<const std::uint8_t> encryptedData, std::span<const std::uint8_t> keyData) const {
  // Anything raised as std::exception, from the key, the size or the tag check, ends as nothing.
  try {
    const auto plainText = decryptData(encryptedData, keyData);
    // Decrypted bytes that are not strict UTF-8 also answer nothing; valid ones are copied into
    // the text.
    if (!isValidUtf8(plainText)) return std::nullopt;
    return std::string(plainText.begin(), plainText.end());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

platform::Data VornikEncryptionManager::generateCodeVerifier() {
  // The buffer starts as 32 zero bytes. A failed fill aborts, so the zeros are never answered.
  Bytes bytes(kCodeVerifierSize, 0);
  if (security::randomCopyBytes(bytes) != security::kStatusSuccess) randomGeneratorFailed();
  return platform::Data(std::move(bytes));
}

std::map<std::string, platform::Data> VornikEncryptionManager::generateEd25519KeyPair() {
  try {
    // Making the key draws from the secure random generator. A platform::Error from it is taken as
    // a generator failure and ends the process.
    const crypto::Ed25519PrivateKey key;
    const auto& publicKey = key.publicKey().rawRepresentation();
    // Built in place: the entries of an initialiser list would be copied, and the private key's
    // copy freed unwiped.
    std::map<std::string, platform::Data> pair;
    pair.emplace("publicKey", platform::Data(Bytes(publicKey.begin(), publicKey.end())));
    pair.emplace("privateKey", dataOf(key.rawRepresentation()));
    return pair;
  } catch (const platform::Error&) {
    randomGeneratorFailed();
  }
}

std::optional<platform::Data> VornikEncryptionManager::getLegacyNativeEncryptionKey() {
  return readLegacyItem(*keychain_, "vornik_encryption_key", "EncryptedUserDefaultsKey");
}

std::optional<platform::Data> VornikEncryptionManager::getLegacyReactNativeEncryptionKey() {
  return readLegacyItem(*keychain_, "Vornik", "EncryptedUserDefaults");
}

std::optional<platform::Data> VornikEncryptionManager::getEncryptionKeyWithName(const std::string& name,
                                                                                ErrorSlot error) {
  // The secret is copied into a caller-owned data object; the native form's copy is wiped when its
  // temporary is freed.
  return withErrorSlot(error, [&] { return dataOf(getEncryptionKey(name)); });
}

std::optional<platform::Data> VornikEncryptionManager::encryptDataWithPlainText(const platform::Data& plainText,
                                                                                const platform::Data& withKeyData,
                                                                                ErrorSlot error) {
  return withErrorSlot(error, [&] { return platform::Data(encryptData(plainText.vector(), withKeyData.vector())); });
}

std::optional<platform::Data> VornikEncryptionManager::decryptDataWithEncryptedData(
    const platform::Data& encryptedData, const platform::Data& withKeyData, ErrorSlot error) {
  return withErrorSlot(error,
                       [&] { return dataOf(decryptData(encryptedData.vector(), withKeyData.vector())); });
}

bool VornikEncryptionManager::deleteEncryptionKeyWithName(const std::string& name, ErrorSlot error) {
  // The lambda answers true only when the native form returned, so the optional has a value
  // exactly on success; has_value turns that into true or false.
  return withErrorSlot(error, [&] {
           deleteEncryptionKey(name);
           return true;
         }).has_value();
}

bool VornikEncryptionManager::persistBiometricKeyDataWithName(const std::string& name, const platform::Data& keyData,
                                                              ErrorSlot error) {
  return withErrorSlot(error, [&] {
           persistBiometricKeyData(name, keyData.vector());
           return true;
         }).has_value();
}

std::optional<platform::Data> VornikEncryptionManager::getBiometricKeyDataWithName(const std::string& name,
                                                                                   ErrorSlot error) {
  return withErrorSlot(error, [&] { return dataOf(getBiometricKeyData(name)); });
}

platform::Data VornikEncryptionManager::generateCodeChallengeWithChallenge(const platform::Data& challenge) {
  // No error slot: the digest never raises.
  return platform::Data(generateCodeChallenge(challenge.vector()));
}

std::optional<platform::Data> VornikEncryptionManager::signEd25519WithKey(const platform::Data& key,
                                                                          const platform::Data& challenge,
                                                                          ErrorSlot error) {
  return withErrorSlot(error, [&] { return platform::Data(signEd25519(key.vector(), challenge.vector())); });
}

std::optional<platform::Data> VornikEncryptionManager::deriveEd25519PublicKeyFromPrivateKeyBytesWithPrivateKeyData(
    const platform::Data& privateKeyData, ErrorSlot error) {
  return withErrorSlot(error,
                       [&] { return platform::Data(deriveEd25519PublicKeyFromPrivateKeyBytes(privateKeyData.vector())); });
}

std::optional<std::string> VornikEncryptionManager::decryptDataFromLegacyInstallWithEncryptedData(
    const platform::Data& encryptedData, const platform::Data& keyData) {
  // No error slot: the native form already answers nothing for every failure.
  return decryptDataFromLegacyInstall(encryptedData.vector(), keyData.vector());
}

}  // namespace vornik::native
