/*
 * Reads the session a previous install left behind, either from a native install or from a React
 * Native one. getExistingSessionData picks the reader by platform type and awaits it through
 * withDispatcher with the io dispatcher given by the caller. Each reader gets its legacy key from
 * the native manager and reads a sealed entry from a read-only user-defaults suite. It decrypts
 * that entry with the key and answers nothing at the first missing or undecryptable step. The
 * legacy key, and the decrypted React Native state, are wiped when the reader returns.
 */
#include "vornik/shared/ios/migrations/LegacyTokenReader.h"

#include <functional>
#include <utility>

#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/foundation/Data.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/foundation/UserDefaults.h"
#include "vornik/shared/common/data/ReactNativeSessionState.h"
#include "vornik/shared/common/data/VornikDispatchers.h"
#include "vornik/shared/common/migrations/InvalidPlatformForLegacyTokenMigration.h"

namespace vornik::sdk::migrations {
namespace {

using Answer = std::optional<PersistedLegacySessionData>;
// The legacy key and the decrypted texts come in types that interfaces fix (a data object, text):
// they are wiped once read. The tokens handed on are the caller's.
using platform::WipedOnExit;

// Read-only: the earlier install's data stays as it is, whatever its files hold.
std::shared_ptr<const platform::UserDefaults> openSuite(const char* name) {
  // A suite that cannot be opened raises instead of being read as "no session".
  auto defaults = platform::UserDefaults::readOnlyWithSuiteName(name);
  if (!defaults) throw platform::IllegalStateException("no user defaults for the suite `" + std::string(name) + "`");
  return defaults;
}

// Wraps the synchronous read in an awaitable, so the keychain and defaults reads happen inside the
// work handed to withDispatcher.
asio::awaitable<Answer> readNow(std::function<Answer()> read) { co_return read(); }

}  // namespace

LegacyTokenReader::LegacyTokenReader() : LegacyTokenReader(native::VornikEncryptionManager::shared()) {}

LegacyTokenReader::LegacyTokenReader(native::VornikEncryptionManager& manager)
    : manager_(manager) {}

// The lambdas capture `this`, so the reader must outlive the awaited call. The platform type is
// checked before the dispatchers, so an unsupported platform raises
// InvalidPlatformForLegacyTokenMigration even when `dispatchers` is null.
asio::awaitable<Answer> LegacyTokenReader::getExistingSessionData(
    std::string publicToken, std::shared_ptr<persistence::VornikPlatformPersistenceClient> /*platformPersistenceClient*/,
    std::shared_ptr<const data::VornikDispatchers> dispatchers, data::ClientPlatformType platformType,
    data::Vertical vertical) {
  std::function<Answer()> read;
  switch (platformType) {
    case data::ClientPlatformType::IOS:
      read = [this, vertical] { return readNative(vertical); };
      break;
    case data::ClientPlatformType::REACTNATIVE:
      // The public token is moved into the lambda, which owns it from here on.
      read = [this, token = std::move(publicToken)] { return readCrossPlatform(token); };
      break;
    default:
      throw InvalidPlatformForLegacyTokenMigration(platformType, data::ClientPlatformType::IOS);
  }
  if (!dispatchers) throw platform::InvalidArgumentException(std::string("the dispatchers are null"));
  auto work = readNow(std::move(read));
  co_return co_await platform::async::withDispatcher(dispatchers->ioDispatcher(), std::move(work));
}

Answer LegacyTokenReader::readNative(data::Vertical vertical) const {
  auto key = manager_.getLegacyNativeEncryptionKey();
  const WipedOnExit wipedKey(key);
  // A missing legacy key ends the read before the suite is opened, so openSuite can raise only
  // when a key exists.
  if (!key) return std::nullopt;
  const auto suite = openSuite(kLegacyNativeSuiteName);
  const auto sealedToken = suite->dataForKey(kLegacyNativeSessionTokenKey);
  if (!sealedToken) return std::nullopt;
  auto token = manager_.decryptDataFromLegacyInstallWithEncryptedData(*sealedToken, *key);
  if (!token) return std::nullopt;
  // CONSUMER reads the consumer session entry; every other vertical reads the member entry.
  const char* objectKey =
      vertical == data::Vertical::CONSUMER ? kLegacyNativeConsumerSessionKey : kLegacyNativeMemberSessionKey;
  std::optional<std::string> sessionObject;
  // The session object is optional: a missing or undecryptable entry leaves it empty while the
  // token is still returned.
  if (const auto sealedObject = suite->dataForKey(objectKey)) {
    sessionObject = manager_.decryptDataFromLegacyInstallWithEncryptedData(*sealedObject, *key);
  }
  return PersistedLegacySessionData(std::move(*token), std::move(sessionObject));
}

Answer LegacyTokenReader::readCrossPlatform(const std::string& publicToken) const {
  auto key = manager_.getLegacyReactNativeEncryptionKey();
  const WipedOnExit wipedKey(key);
  if (!key) return std::nullopt;
  const auto suite = openSuite(kLegacyCrossPlatformSuiteName);
  // The state entry's key is the prefix followed by the caller's public token, so each public
  // token has its own entry.
  const auto sealedState = suite->dataForKey(kLegacyCrossPlatformStateKeyPrefix + publicToken);
  if (!sealedState) return std::nullopt;
  auto stateText = manager_.decryptDataFromLegacyInstallWithEncryptedData(*sealedState, *key);
  // Guards the decrypted state, which holds the token in clear text, until the reader returns.
  const WipedOnExit wipedState(stateText);
  if (!stateText) return std::nullopt;
  const auto token = data::ReactNativeSessionState::readSessionToken(
      std::span(reinterpret_cast<const std::uint8_t*>(stateText->data()), stateText->size()));
  if (!token) return std::nullopt;
  // The token is copied into a new string before the guard wipes the state text; no session object
  // is read on this path.
  return PersistedLegacySessionData(std::string(token->begin(), token->end()), std::nullopt);
}

}  // namespace vornik::sdk::migrations
