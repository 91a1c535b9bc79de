// The core's gateway to the native encryption manager.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vornik/shared/Export.h"
#include "vornik/platform/foundation/Data.h"

namespace vornik::native {
class VornikEncryptionManager;
}
namespace vornik::sdk::data {
class Ed25519KeyPair;
}

namespace vornik::sdk::encryption {

/// Name of the keychain item that holds the master key.
inline constexpr const char kMasterKeyName[] = "VornikMobileMasterKey";

/// Holds the master key, encrypts and decrypts under it, keeps biometry-protected keys and makes
/// PKCE material and Ed25519 keys, all through the native manager. Every byte array is copied to a
/// data object on the way to the manager and back. A failure that the manager reports in its
/// error slot becomes VornikEncryptionError (Ed25519Error for the Ed25519 operations) whose message
/// is the operation's prefix and the error's localized description; the manager's error is not
/// kept. Nothing of an answer is returned when the slot holds an error; an absent answer with an
/// empty slot is an empty array.
///
/// Immutable after construction: any number of threads may call it at once; every call is a
/// synchronous call of the manager on the calling thread. Held by `std::shared_ptr`, compared by
/// identity. The master key is never written anywhere by this class and is wiped when it dies.
class VORNIK_SDK_EXPORT VornikEncryptionClient final {
 public:
  /// Uses the manager's process-wide instance and fetches the master key once ("VornikMobileMasterKey";
  /// the manager creates and stores one when none can be read). Raises VornikEncryptionError
  /// "Error getting master encryption key: " followed by the manager's error description, or by
  /// "empty result" when the manager answered no key without an error.
  VornikEncryptionClient();
  /// The same with another manager, which must outlive the client (tests and hosts that bring
  /// their own manager).
  explicit VornikEncryptionClient(native::VornikEncryptionManager& manager);
  ~VornikEncryptionClient();
  VornikEncryptionClient(const VornikEncryptionClient&) = delete;
  VornikEncryptionClient& operator=(const VornikEncryptionClient&) = delete;

  native::VornikEncryptionManager& manager() const { return manager_; }

  /// The AES-GCM combined blob of `data` under the master key: 12-byte nonce, ciphertext, 16-byte
  /// tag. Raises VornikEncryptionError "Error encrypting data: ...".
  std::vector<std::uint8_t> encrypt(const std::vector<std::uint8_t>& data) const;
  /// The plain text of a combined blob. Raises VornikEncryptionError "Error decrypting data: ..."
  /// for a blob that is too short, changed, or sealed under another key.
  std::vector<std::uint8_t> decrypt(const std::vector<std::uint8_t>& data) const;

  /// Stores `data` in the biometry-protected item `name`. Raises VornikEncryptionError
  /// "Error creating biometric key: ...".
  void createBiometricKey(const std::string& name, const std::vector<std::uint8_t>& data) const;
  /// The data of the biometry-protected item `name`; blocks while the platform asks the user.
  /// Raises VornikEncryptionError "Error retrieving biometric key: ...".
  std::vector<std::uint8_t> retrieveBiometricKey(const std::string& name) const;
  /// Deletes the item `name`; a missing item counts as deleted. Raises VornikEncryptionError
  /// "Error deleting biometric key: ...".
  void deleteBiometricKey(const std::string& name) const;
  /// Deletes the stored master key; this instance keeps using the key it holds, and the next
  /// instance gets a new one. Raises VornikEncryptionError "Error deleting master key: ...".
  void deleteKey() const;

  /// Random code-verifier bytes from the manager (32 bytes). No failure of its own.
  std::vector<std::uint8_t> generateCodeVerifier() const;
  /// The SHA-256 digest of `codeVerifier` (32 bytes). No failure of its own.
  std::vector<std::uint8_t> generateCodeChallenge(const std::vector<std::uint8_t>& codeVerifier) const;

  /// The 64-byte Ed25519 signature of `data` under the private key `key`. Raises Ed25519Error
  /// "Error signing challenge: ...".
  std::vector<std::uint8_t> signEd25519(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& data) const;
  /// A new key pair without an encrypted private key. Raises Ed25519Error "Missing public key" or
  /// "Missing private key" when the manager's answer lacks the entry (the public key is looked up
  /// first).
  std::shared_ptr<const data::Ed25519KeyPair> generateEd25519KeyPair() const;
  /// The 32-byte public key of a private key. Raises Ed25519Error "Error deriving public key: ...".
  std::vector<std::uint8_t> deriveEd25519PublicKeyFromPrivateKeyBytes(const std::vector<std::uint8_t>& privateKeyBytes) const;

 private:
  native::VornikEncryptionManager& manager_;
  platform::Data masterKey_;
};

}  // namespace vornik::sdk::encryption
