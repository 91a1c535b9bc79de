// Reads the session that an earlier install of the maker's native or cross-platform SDK left.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/migrations/ILegacyTokenReader.h"

namespace vornik::native {
class VornikEncryptionManager;
}

namespace vornik::sdk::migrations {

/// Name of the user-defaults suite of the earlier native SDK, and its keys.
inline constexpr const char kLegacyNativeSuiteName[] = "VornikEncryptedUserDefaults";
inline constexpr const char kLegacyNativeSessionTokenKey[] = "vornik_session";
inline constexpr const char kLegacyNativeConsumerSessionKey[] = "vornik_session_object";
inline constexpr const char kLegacyNativeMemberSessionKey[] = "vornik_member_session_object";
/// Name of the user-defaults suite of the earlier cross-platform SDK, and the prefix of its key
/// (followed by the public token).
inline constexpr const char kLegacyCrossPlatformSuiteName[] = "VornikPersistence";
inline constexpr const char kLegacyCrossPlatformStateKeyPrefix[] = "vornik_vornik_sdk_state_";

/// The cross-platform state is read as JSON settings of the reader's own read it (the defaults, with
/// unknown keys ignored and lenient primitives), straight into storage that is wiped when freed
/// (ReactNativeSessionState::readSessionToken). Each legacy value is a data object holding an AES-GCM combined blob under the earlier SDK's
/// key, which the native encryption manager reads from the keychain and uses to decrypt; the
/// reader never prompts, writes, moves or removes anything: it opens the legacy suites read-only,
/// so a damaged suite file reads as nothing and stays as it is. Immutable: any number of calls may run
/// at once. Held by `std::shared_ptr`, compared by identity.
class VORNIK_SDK_EXPORT LegacyTokenReader final : public ILegacyTokenReader {
 public:
  /// Uses the native manager's process-wide instance.
  LegacyTokenReader();
  /// Uses `manager`, which must outlive the reader (tests, hosts with a manager of their own).
  explicit LegacyTokenReader(native::VornikEncryptionManager& manager);

  /// Platform IOS: the token under "vornik_session" of the native suite, decrypted with the native
  /// legacy key, and the session object under "vornik_session_object" (vertical CONSUMER) or
  /// "vornik_member_session_object" (any other vertical), absent when missing or undecryptable.
  /// Platform REACTNATIVE: the "session_token" of the JSON state under "vornik_vornik_sdk_state_" +
  /// `publicToken` (unchanged) of the cross-platform suite, decrypted with the cross-platform key;
  /// the state is read leniently and keys besides "session_token" are ignored.
  /// Nothing when the key, the value, the decryption or the state's decoding gives nothing.
  /// The reading runs on the I/O dispatcher of `dispatchers`; the caller resumes on its own.
  ///
  /// Raises, before any reading: InvalidPlatformForLegacyTokenMigration for ANDROID and JVM
  /// ("JVM is not valid for migration on IOS"), platform::InvalidArgumentException for null
  /// `dispatchers`. Raises platform::IllegalStateException when the platform gives no
  /// user-defaults object for a legacy suite.
  asio::awaitable<std::optional<PersistedLegacySessionData>> getExistingSessionData(
      std::string publicToken, std::shared_ptr<persistence::VornikPlatformPersistenceClient> platformPersistenceClient,
      std::shared_ptr<const data::VornikDispatchers> dispatchers, data::ClientPlatformType platform,
      data::Vertical vertical) override;

 private:
  std::optional<PersistedLegacySessionData> readNative(data::Vertical vertical) const;
  std::optional<PersistedLegacySessionData> readCrossPlatform(const std::string& publicToken) const;

  native::VornikEncryptionManager& manager_;
};

}  // namespace vornik::sdk::migrations
