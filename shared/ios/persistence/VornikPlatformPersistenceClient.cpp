#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"

#include <utility>

#include "vornik/platform/foundation/FileResources.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/foundation/UserDefaults.h"

namespace vornik::sdk::persistence {

VornikPlatformPersistenceClient::VornikPlatformPersistenceClient(std::string persistenceFileName)
    : persistenceFileName_(std::move(persistenceFileName)),
      userDefaults_(platform::UserDefaults::withSuiteName(persistenceFileName_)) {
  if (!userDefaults_) {
    throw platform::IllegalStateException("no user defaults for the suite `" + persistenceFileName_ + "`");
  }
  const auto libraries = platform::userLibraryDirectories();
  if (libraries.empty()) return;
  // Nothing is reported when the mark cannot be set: the file may not exist yet.
  platform::setExcludedFromBackup(libraries.front() + "/Preferences/" + persistenceFileName_ + ".plist", true);
}

VornikPlatformPersistenceClient::~VornikPlatformPersistenceClient() = default;

void VornikPlatformPersistenceClient::saveData(const std::string& key, const std::string& data) {
  userDefaults_->setObject(data, key);
}

std::optional<std::string> VornikPlatformPersistenceClient::getData(const std::string& key) const {
  return userDefaults_->stringForKey(key);
}

void VornikPlatformPersistenceClient::removeData(const std::string& key) { userDefaults_->removeObjectForKey(key); }

void VornikPlatformPersistenceClient::reset() {
  // The representation also lists keys of the registration and global domains; removing them
  // through the suite leaves those domains as they are.
  for (const auto& entry : userDefaults_->dictionaryRepresentation()) userDefaults_->removeObjectForKey(entry.first);
  platform::UserDefaults::standardUserDefaults()->removePersistentDomainForName(persistenceFileName_);
}

}  // namespace vornik::sdk::persistence
