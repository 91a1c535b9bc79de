// PKCE code pairs (RFC 7636, method S256), kept in the persistence client.
#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/PKCECodePair.h"

namespace vornik::sdk::encryption {
class VornikEncryptionClient;
}
namespace vornik::sdk::persistence {
class VornikPersistenceClient;
}

namespace vornik::sdk::pkce {

/// Storage key of the current pair's code challenge.
inline constexpr const char kPKCECodeChallengeKey[] = "PKCE_CODE_CHALLENGE";
/// Storage key of the current pair's code verifier.
inline constexpr const char kPKCECodeVerifierKey[] = "PKCE_CODE_VERIFIER";

/// Makes, keeps, hands back and removes the one current PKCE pair. It keeps nothing in memory: the
/// pair lives only in the store, under two keys written, read and removed one after the other
/// without a lock spanning them; callers run one PKCE flow at a time. The client must stay alive
/// until an operation it started has completed. Held by `std::shared_ptr`, compared by identity.
class VORNIK_SDK_EXPORT PKCEClient final {
 public:
  /// Raises platform::InvalidArgumentException when a client is null.
  PKCEClient(std::shared_ptr<encryption::VornikEncryptionClient> encryptionClient,
             std::shared_ptr<persistence::VornikPersistenceClient> persistenceClient);
  ~PKCEClient();
  PKCEClient(const PKCEClient&) = delete;
  PKCEClient& operator=(const PKCEClient&) = delete;

  const std::shared_ptr<encryption::VornikEncryptionClient>& encryptionClient() const { return encryptionClient_; }
  const std::shared_ptr<persistence::VornikPersistenceClient>& persistenceClient() const { return persistenceClient_; }

  /// A new pair, stored in place of the current one: the verifier is the URL-safe unpadded Base64
  /// of 32 random bytes (43 characters), the challenge the URL-safe unpadded Base64 of the SHA-256
  /// of the verifier's ASCII bytes (43 characters). The pair is made in the caller's context; each
  /// save runs on the persistence client's dispatcher. Raises encryption::VornikEncryptionError
  /// when a value cannot be sealed; the challenge may then be stored with the previous verifier.
  asio::awaitable<data::PKCECodePair> create() const;
  /// The stored pair, or nothing when either half is absent. Raises data::VornikSDKError when a
  /// stored half cannot be decrypted (for example after the master key was replaced).
  asio::awaitable<std::optional<data::PKCECodePair>> retrieve() const;
  /// Removes the stored pair: the challenge, then the verifier.
  asio::awaitable<void> revoke() const;

 private:
  std::shared_ptr<encryption::VornikEncryptionClient> encryptionClient_;
  std::shared_ptr<persistence::VornikPersistenceClient> persistenceClient_;
};

}  // namespace vornik::sdk::pkce
