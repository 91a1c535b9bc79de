/*
 * Implements user-defaults suites over property-list files in the application container's
 * Library/Preferences folder. Each object pairs a PersistentDomain for its suite file with one for
 * the global-domain file. A process-wide registration dictionary, guarded by a mutex, sits beneath
 * both. Reads look in the suite, then the global domain, then the registration domain, while
 * writes go only to the suite file through PersistentDomain::update. Names are screened so that
 * every suite maps to a single file in that folder.
 */
#include "vornik/platform/foundation/UserDefaults.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <utility>

#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/PersistentDomain.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/foundation/ProcessSetting.h"

namespace vornik::platform {
namespace {

constexpr const char kGlobalDomainFile[] = ".GlobalPreferences.plist";

std::filesystem::path preferencesFolder() { return applicationContainer() / "Library" / "Preferences"; }

// A domain name becomes one file name in the Preferences folder; names starting with '.' are kept
// for the folder's own files (the global domain, temporary and lock files).
bool isDomainFileName(const std::string& name) {
  // A name is accepted only if name + ".plist" stays one file in the folder: not empty, no leading
  // '.', no '/' and no NUL.
  return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The global domain and the bundle identifier name no suite.
bool isSuiteName(const std::string& name) {
  // With no bundle identifier, comparing against the empty optional is always unequal, so only the
  // global name is excluded beyond bad file names.
  return isDomainFileName(name) && name != UserDefaults::kGlobalDomain && name != mainBundleIdentifier();
}

std::filesystem::path domainFile(const std::string& name) { return preferencesFolder() / (name + ".plist"); }

struct RegistrationDomain {
  std::mutex mutex;
  PropertyListDictionary values;
};

RegistrationDomain& registrationDomain() {
  // The domain is allocated once and never deleted, so it outlives static destruction and lookups
  // made during process exit still find it.
  static auto* domain = [] {
    auto* made = new RegistrationDomain();  // never destroyed
    detail::keepFreeAcrossFork(made->mutex);
    return made;
  }();
  return *domain;
}

std::optional<PropertyListValue> registeredValue(const std::string& key) {
  auto& registration = registrationDomain();
  // The lock is held only for the lookup; the found value is copied out before it is released.
  const std::lock_guard lock(registration.mutex);
  const auto found = registration.values.find(key);
  if (found == registration.values.end()) return std::nullopt;
  return found->second;
}

std::string realText(double value) {
  char buffer[64];
  // to_chars without a format writes the shortest text that reads back as the same double, such as
  // "0.1" for 0.1.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
  // Without a bundle identifier, the executable's short name (a GNU extension) names the suite; a
  // name that cannot be a file falls back to "UserDefaults".
  std::string name = mainBundleIdentifier().value_or(program_invocation_short_name);
  if (!isDomainFileName(name)) name = "UserDefaults";
  return std::make_shared<UserDefaults>(std::move(name));
}

std::shared_ptr<UserDefaults> UserDefaults::withSuiteName(const std::string& suiteName) {
  if (!isSuiteName(suiteName)) return nullptr;
  return std::make_shared<UserDefaults>(suiteName);
}

std::shared_ptr<const UserDefaults> UserDefaults::readOnlyWithSuiteName(const std::string& suiteName) {
  if (!isSuiteName(suiteName)) return nullptr;
  // make_shared cannot reach the private constructor, so the object is built with new.
  return std::shared_ptr<const UserDefaults>(new UserDefaults(suiteName, /*readOnly=*/true));
}

void UserDefaults::registerDefaults(const PropertyListDictionary& defaults) {
  auto& registration = registrationDomain();
  const std::lock_guard lock(registration.mutex);
  for (const auto& [key, value] : defaults) registration.values.insert_or_assign(key, value);
}

UserDefaults::UserDefaults(std::string suiteName) : UserDefaults(std::move(suiteName), /*readOnly=*/false) {}

// Both files are resolved against the application container at construction, so a later change of
// container does not move an existing object.
UserDefaults::UserDefaults(std::string suiteName, bool readOnly)
    : suiteName_(std::move(suiteName)),
      readOnly_(readOnly),
      domain_(detail::PersistentDomain::forFile(domainFile(suiteName_))),
      global_(detail::PersistentDomain::forFile(preferencesFolder() / kGlobalDomainFile)) {}

UserDefaults::~UserDefaults() = default;

std::optional<PropertyListValue> UserDefaults::objectForKey(const std::string& key) const {
  // A read-only view leaves damaged files in place; a writable one asks for them to be moved
  // aside.
  const auto damaged = readOnly_ ? detail::OnDamagedFile::leave : detail::OnDamagedFile::moveAside;
  if (auto value = domain_->value(key, damaged)) return value;
  if (auto value = global_->value(key, damaged)) return value;
  return registeredValue(key);
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  const auto value = objectForKey(key);
  if (!value) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&*value)) return *text;
  if (const auto* integer = std::get_if<std::int64_t>(&*value)) return std::to_string(*integer);
  if (const auto* real = std::get_if<double>(&*value)) return realText(*real);
  // Booleans read as "1" or "0"; any other type, such as data, gives nothing.
  if (const auto* flag = std::get_if<bool>(&*value)) return std::string(*flag ? "1" : "0");
  return std::nullopt;
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const {
  auto value = objectForKey(key);
  if (!value) return std::nullopt;
  // The value is a local copy, so its data can be moved out.
  if (auto* data = std::get_if<Data>(&*value)) return std::move(*data);
  return std::nullopt;
}

void UserDefaults::setObject(const PropertyListValue& value, const std::string& key) {
  // Checked before any I/O.
  if (!detail::isValidUtf8(key)) throw InvalidArgumentException("a user-defaults key must be valid UTF-8");
  // The node is built before update is called, so a failure converting the value raises before the
  // suite file is touched.
  detail::PlistNode node = detail::newPlistNode(value);
  domain_->update([&](detail::PlistDictionary& dictionary) {
    dictionary.insert_or_assign(key, std::move(node));
    return true;
  });
}

void UserDefaults::removeObjectForKey(const std::string& key) {
  // The callback answers whether the dictionary changed; erasing an absent key answers false.
  domain_->update([&](detail::PlistDictionary& dictionary) { return dictionary.erase(key) > 0; });
}

void UserDefaults::setMaximumFileSizeForTesting(std::size_t bytes) { detail::setMaximumFileSize(bytes); }

PropertyListDictionary UserDefaults::dictionaryRepresentation() const {
  PropertyListDictionary merged;
  {
    auto& registration = registrationDomain();
    const std::lock_guard lock(registration.mutex);
    // The registration values are copied under the lock, which is released before any file is
    // read.
    merged = registration.values;
  }
  const auto damaged = readOnly_ ? detail::OnDamagedFile::leave : detail::OnDamagedFile::moveAside;
  // Later insertions win, so the global domain overrides registrations and the suite overrides
  // both, the reverse of the lookup order in objectForKey.
  for (auto& [key, value] : global_->entries(damaged)) merged.insert_or_assign(key, std::move(value));
  for (auto& [key, value] : domain_->entries(damaged)) merged.insert_or_assign(key, std::move(value));
  return merged;
}

void UserDefaults::removePersistentDomainForName(const std::string& domainName) {
  // Only names that map to one file are used, and the file removed need not be this object's own
  // suite.
  if (!isDomainFileName(domainName)) return;
  detail::PersistentDomain::forFile(domainFile(domainName))->remove();
}

}  // namespace vornik::platform
