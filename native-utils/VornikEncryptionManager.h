// VornikEncryptionManager: the master key and other keys in the keychain, biometry-protected
// items, the keys of earlier installs, AES-GCM sealing, SHA-256, PKCE code verifiers and Ed25519.
//
// Every operation exists in two forms:
// - the native form takes and answers byte buffers and texts and raises platform::Error;
// - the exported selector form takes and answers platform data objects and reports failures
//   through an error slot: on success it answers its result and leaves `*error` untouched; on
//   failure it answers nothing (or false) and stores the error in `*error` when `error` is not
//   null (a null slot drops the error).
// The four operations that cannot fail (generateCodeVerifier, generateEd25519KeyPair and the two
// legacy key readers) have one form, which answers platform data objects.
//
// Errors raised by the manager itself have the domain kVornikEncryptionErrorDomain
// ("com.vornik.native.encryption"), the keychain status as code (0 where none applies) and
// exactly one user-information entry below. When the keychain's file itself failed (a damaged
// file, a folder or file that cannot be made or used) a localized description follows it,
// "<entry key>: <what failed, with its path and the system's reason>"; otherwise there is none:
//   "Error Reading Key" = "Status=<status>"   getEncryptionKey: the read failed other than with
//                                              item not found (the stored key is never replaced)
//   "Error Saving Key" = "Status=<status>"    getEncryptionKey, persistBiometricKeyData: add failed
//   "Error Updating Key" = "Status=<status>"  the same, after a duplicate item: the update failed
//   "Error deleting encryption key" = "Status=<status>"   deleteEncryptionKey
//   "BiometricKeyException" = "Key not found" (code -25300) or "Status=<status>"  getBiometricKeyData
//   "Error" = "Failed to create access control" (code 0)  persistBiometricKeyData
//   "Encryption returned nil" = "" (code 0)   encryptData
// Errors of the cryptography framework (platform/crypto, domain kCryptoErrorDomain: incorrect key
// size, incorrect parameter size, authentication failure) and of the security services' access
// control creation pass through unchanged.
//
// Keys, biometric item data and decrypted plain texts are held and answered by the native forms
// in platform::SecretBytes, wiped when freed; the data objects of the selector forms are copies
// that belong to the caller.
//
// Threads: every operation is synchronous, runs on the calling thread, and may be called from any
// number of threads at once. getEncryptionKey serialises its read-create-store steps within the
// process, so concurrent first calls answer one key; getBiometricKeyData blocks its thread while
// the authentication prompt is shown.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vornik/native-utils/Export.h"
#include "vornik/platform/foundation/Data.h"
#include "vornik/platform/foundation/Error.h"
#include "vornik/platform/foundation/SecretBytes.h"

namespace vornik::platform::security {
class KeychainStore;
}

namespace vornik::native {

/// Domain of the errors that VornikEncryptionManager raises itself.
inline constexpr const char kVornikEncryptionErrorDomain[] = "com.vornik.native.encryption";

class VORNIK_NATIVE_EXPORT VornikEncryptionManager {
 public:
  using Bytes = std::vector<std::uint8_t>;
  /// Where a selector form stores its error; may be null.
  using ErrorSlot = std::optional<platform::Error>*;

  /// The process-wide instance, created on first use (once, whichever threads ask) and never
  /// destroyed.
  static VornikEncryptionManager& shared();

  /// An instance on the process's keychain (platform::security::KeychainStore::system()), as
  /// `shared` is.
  VornikEncryptionManager();
  /// An instance whose keychain operations go to `keychain` (null: the process's keychain); tests
  /// hand in a fake keychain to make it answer chosen statuses. The manager shares ownership.
  explicit VornikEncryptionManager(std::shared_ptr<platform::security::KeychainStore> keychain);
  virtual ~VornikEncryptionManager();
  VornikEncryptionManager(const VornikEncryptionManager&) = delete;
  VornikEncryptionManager& operator=(const VornikEncryptionManager&) = delete;

  // ---- Native forms: raise platform::Error.

  /// The bytes of the key item `name` (account and service both `name`), whatever their length.
  /// Only when no such item exists, makes a new 256-bit key from the secure random generator,
  /// stores it (readable only while the device is unlocked, this device only) and answers its 32
  /// bytes. Raises "Error Reading Key" when the item could not be read for another reason (busy,
  /// damaged or unavailable store, locked device), "Error Saving Key" / "Error Updating Key" when
  /// the new key could not be stored (then it is discarded).
  platform::SecretBytes getEncryptionKey(const std::string& name) const;

  /// The combined AES-GCM sealed box of `plainText` under the key `withKeyData`: a fresh random
  /// 12-byte nonce, the ciphertext (as long as the plain text), the 16-byte tag. Raises the
  /// framework's incorrect-key-size error unless the key has 16, 24 or 32 bytes.
  Bytes encryptData(std::span<const std::uint8_t> plainText, std::span<const std::uint8_t> withKeyData) const;

  /// The plain text of the combined sealed box `encryptedData`. Raises the framework's
  /// incorrect-parameter-size error for 27 bytes or fewer, incorrect key size for a key of another
  /// length than 16, 24 or 32 bytes, authentication failure for a wrong key or changed byte.
  platform::SecretBytes decryptData(std::span<const std::uint8_t> encryptedData,
                                    std::span<const std::uint8_t> withKeyData) const;

  /// Deletes the item `name`, key item or biometric item, without a prompt; a missing item counts
  /// as deleted. Raises "Error deleting encryption key" for any other failure.
  void deleteEncryptionKey(const std::string& name) const;

  /// Stores `keyData` (any length) in the biometric item `name`: readable only after the user
  /// passed a biometric prompt with the biometry enrolled now, only while a passcode is set, this
  /// device only. Replaces the data and protection of an existing item of that name. Raises
  /// "Error Saving Key" (for instance -25293 when the device has no passcode) or "Error Updating Key".
  void persistBiometricKeyData(const std::string& name, std::span<const std::uint8_t> keyData) const;

  /// The data of the item `name`, after the authentication prompt that the item needs (this blocks
  /// the calling thread until the user answers). Raises "BiometricKeyException": "Key not found"
  /// with code -25300, or "Status=<status>" with the read's status (-128 cancelled, -25293 failed,
  /// 0 when the read answered no data).
  platform::SecretBytes getBiometricKeyData(const std::string& name) const;

  /// The 32-byte SHA-256 digest of `challenge` (any length). Never raises.
  Bytes generateCodeChallenge(std::span<const std::uint8_t> challenge) const;

  /// The 64-byte Ed25519 signature of the whole of `challenge` under the 32-byte private key (seed)
  /// `key`. Raises the framework's incorrect-key-size error for any other key length.
  Bytes signEd25519(std::span<const std::uint8_t> key, std::span<const std::uint8_t> challenge) const;

  /// The 32-byte Ed25519 public key of the 32-byte private key `privateKeyData`; the same error.
  Bytes deriveEd25519PublicKeyFromPrivateKeyBytes(std::span<const std::uint8_t> privateKeyData) const;

  /// decryptData of data left by an earlier install, read as UTF-8 text. Answers nothing, never an
  /// error, for any failure: short blob, wrong key, changed data, text that is not valid UTF-8.
  std::optional<std::string> decryptDataFromLegacyInstall(std::span<const std::uint8_t> encryptedData,
                                                          std::span<const std::uint8_t> keyData) const;

  // ---- Operations that cannot fail (one form).

  /// 32 bytes from the secure random generator. The process ends (abort) if the generator fails,
  /// rather than answering predictable bytes.
  virtual platform::Data generateCodeVerifier();
  /// A new Ed25519 key pair: "publicKey" and "privateKey" to 32 bytes each. The manager keeps no
  /// copy. The process ends (abort) if the secure random generator fails.
  virtual std::map<std::string, platform::Data> generateEd25519KeyPair();
  /// The key of the earlier native SDK (service "vornik_encryption_key", account
  /// "EncryptedUserDefaultsKey"), or nothing on any failure. Never prompts, never writes.
  virtual std::optional<platform::Data> getLegacyNativeEncryptionKey();
  /// The key of the earlier cross-platform SDK (service "Vornik", account "EncryptedUserDefaults"),
  /// or nothing on any failure. Never prompts, never writes.
  virtual std::optional<platform::Data> getLegacyReactNativeEncryptionKey();

  // ---- Exported selector forms (getEncryptionKeyWithName:error: and so on).

  virtual std::optional<platform::Data> getEncryptionKeyWithName(const std::string& name, ErrorSlot error);
  virtual std::optional<platform::Data> encryptDataWithPlainText(const platform::Data& plainText,
                                                                 const platform::Data& withKeyData, ErrorSlot error);
  virtual std::optional<platform::Data> decryptDataWithEncryptedData(const platform::Data& encryptedData,
                                                                     const platform::Data& withKeyData, ErrorSlot error);
  virtual bool deleteEncryptionKeyWithName(const std::string& name, ErrorSlot error);
  virtual bool persistBiometricKeyDataWithName(const std::string& name, const platform::Data& keyData, ErrorSlot error);
  virtual std::optional<platform::Data> getBiometricKeyDataWithName(const std::string& name, ErrorSlot error);
  virtual platform::Data generateCodeChallengeWithChallenge(const platform::Data& challenge);
  virtual std::optional<platform::Data> signEd25519WithKey(const platform::Data& key, const platform::Data& challenge,
                                                           ErrorSlot error);
  virtual std::optional<platform::Data> deriveEd25519PublicKeyFromPrivateKeyBytesWithPrivateKeyData(
      const platform::Data& privateKeyData, ErrorSlot error);
  virtual std::optional<std::string> decryptDataFromLegacyInstallWithEncryptedData(const platform::Data& encryptedData,
                                                                                   const platform::Data& keyData);

 private:
  std::shared_ptr<platform::security::KeychainStore> keychain_;
};

}  // namespace vornik::native
