/*
 * Makes a PKCE pair from the encryption client's random bytes and hash, and keeps its two halves
 * as text values in the persistence client. The persistence client seals them and does the store
 * work on its dispatcher. create, retrieve and revoke each touch the challenge key first and the
 * verifier key second.
 */
#include "vornik/shared/common/pkce/PKCEClient.h"

#include <string>
#include <utility>
#include <vector>

#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/persistence/VornikPersistenceClient.h"
#include "vornik/shared/common/utils/StringExt.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"

namespace vornik::sdk::pkce {

PKCEClient::PKCEClient(std::shared_ptr<encryption::VornikEncryptionClient> encryptionClient,
                       std::shared_ptr<persistence::VornikPersistenceClient> persistenceClient)
    : encryptionClient_(std::move(encryptionClient)), persistenceClient_(std::move(persistenceClient)) {
  if (!encryptionClient_ || !persistenceClient_) {
    throw platform::InvalidArgumentException("PKCEClient needs an encryption client and a persistence client");
  }
}

PKCEClient::~PKCEClient() = default;

asio::awaitable<data::PKCECodePair> PKCEClient::create() const {
  // 32 random bytes give 44 padded Base64 characters ending in one '='; the URL-safe unpadded form
  // leaves 43.
  const std::string verifier = utils::vornikUrlEncode(platform::base64Encode(encryptionClient_->generateCodeVerifier()));
  // The challenge hashes the verifier's text, not the random bytes the verifier was made from.
  const std::vector<std::uint8_t> digest =
      encryptionClient_->generateCodeChallenge(std::vector<std::uint8_t>(verifier.begin(), verifier.end()));
  const std::string challenge = utils::vornikUrlEncode(platform::base64Encode(digest));
  co_await persistenceClient_->save(kPKCECodeChallengeKey, challenge);
  // Saved after the challenge, so a failure here leaves the new challenge beside the earlier
  // verifier.
  co_await persistenceClient_->save(kPKCECodeVerifierKey, verifier);
  co_return data::PKCECodePair(challenge, verifier);
}

asio::awaitable<std::optional<data::PKCECodePair>> PKCEClient::retrieve() const {
  std::optional<std::string> challenge = co_await persistenceClient_->get(kPKCECodeChallengeKey);
  // An absent challenge answers nothing without reading the verifier.
  if (!challenge) co_return std::nullopt;
  std::optional<std::string> verifier = co_await persistenceClient_->get(kPKCECodeVerifierKey);
  if (!verifier) co_return std::nullopt;
  co_return data::PKCECodePair(std::move(*challenge), std::move(*verifier));
}

asio::awaitable<void> PKCEClient::revoke() const {
  co_await persistenceClient_->remove(kPKCECodeChallengeKey);
  co_await persistenceClient_->remove(kPKCECodeVerifierKey);
}

}  // namespace vornik::sdk::pkce
