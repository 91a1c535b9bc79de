// The core's plain text store: a user-defaults suite of the platform.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "vornik/shared/Export.h"

namespace vornik::platform {
class UserDefaults;
}

namespace vornik::sdk::persistence {

/// Name of the store when the host gives none.
inline constexpr const char VORNIK_PERSISTENCE_FILE_NAME[] = "VORNIK_PERSISTED_DATA";

/// A map from text keys to text values kept in the user-defaults suite named `persistenceFileName`
/// (the file `<application container>/Library/Preferences/<name>.plist`). It does no encryption.
/// Several instances for one name are views of the same suite. All members are synchronous, run on
/// the caller's thread and may be called from several threads at once; of two writers of one key
/// the last wins. Held by `std::shared_ptr`, compared by identity.
class VORNIK_SDK_EXPORT VornikPlatformPersistenceClient final {
 public:
  /// Opens the suite and marks its file as excluded from backups, and with it every file that this
  /// process writes for the suite from then on (each write replaces the file), so a suite without
  /// a file yet is marked by its first write. Construction completes all the same when the mark
  /// cannot be set.
  /// Throws platform::IllegalStateException, and makes no store, when the platform gives no
  /// user-defaults object for the name (empty, starting with '.', holding '/' or NUL, the global
  /// domain's name or the bundle identifier).
  explicit VornikPlatformPersistenceClient(std::string persistenceFileName);
  ~VornikPlatformPersistenceClient();
  VornikPlatformPersistenceClient(const VornikPlatformPersistenceClient&) = delete;
  VornikPlatformPersistenceClient& operator=(const VornikPlatformPersistenceClient&) = delete;

  const std::string& persistenceFileName() const { return persistenceFileName_; }
  /// The suite's user-defaults object (shared with every other view of the suite).
  const std::shared_ptr<platform::UserDefaults>& userDefaults() const { return userDefaults_; }

  /// Stores `data` under `key`, replacing any earlier value; any character, NUL included, is kept.
  /// A write that cannot reach the disk is dropped silently, as the platform does. Throws
  /// platform::InvalidArgumentException, before anything is written, when the key or the text is
  /// not valid UTF-8.
  void saveData(const std::string& key, const std::string& data);
  /// The text under `key` (a stored number answers its text form), or nothing when the key is
  /// absent or holds something else.
  std::optional<std::string> getData(const std::string& key) const;
  /// Removes `key`; nothing happens when it is absent.
  void removeData(const std::string& key);
  /// Removes every value of the suite, whoever wrote it, and the suite's file. The instance stays
  /// usable: later writes go into the suite again.
  void reset();

 private:
  std::string persistenceFileName_;
  std::shared_ptr<platform::UserDefaults> userDefaults_;
};

}  // namespace vornik::sdk::persistence
