// The platform's user defaults: named suites of typed values kept in property-list files.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/Data.h"
#include "vornik/platform/foundation/PropertyListSerialization.h"

namespace vornik::platform {

namespace detail {
class PersistentDomain;
}

/// A view of one user-defaults suite. The suite's own values live in
/// `<application container>/Library/Preferences/<suite name>.plist`, a binary property list
/// (XML files left by earlier writers are read, and rewritten as binary on the next change); reads fall back to the global
/// domain (`.GlobalPreferences.plist` in the same folder, read only) and then to the registration
/// domain of the process (registerDefaults), in that order.
///
/// Every object of one suite in one process shares one view; a write is visible to all of them at
/// once, and to other processes as soon as it returns. Each change rewrites the file atomically and
/// durably under a lock that other processes take too, so concurrent writers never lose each
/// other's changes and the file is always complete. A file that cannot be parsed is moved aside to
/// `<suite name>.plist.unreadable` (or `.unreadable-<n>`, never overwriting) and the suite starts
/// empty (a read-only view, readOnlyWithSuiteName, leaves it in place); a file that exists but
/// cannot be read, or is not a regular file (a FIFO, a device, a folder), keeps the suite empty and
/// unwritable; such a file is opened without waiting for a writer and is never read or replaced.
/// Each change refused for it is logged as an error naming the reason.
///
/// A write that cannot reach the disk, or that would make the file larger than the largest file
/// readers accept (256 MiB), changes nothing and reports nothing, as the platform's setters do;
/// the size refusal is logged as an error (logger "VornikUserDefaults"). All members are safe to call from any thread at once. Objects are held by
/// `std::shared_ptr` and compared by identity.
class VORNIK_PLATFORM_EXPORT UserDefaults {
 public:
  /// Name of the global domain, which no suite may take.
  static constexpr const char kGlobalDomain[] = "NSGlobalDomain";

  /// The standard user defaults: the suite named after the bundle identifier, or after the
  /// executable's file name when there is none. Its folder is the application container at the
  /// time of the call.
  static std::shared_ptr<UserDefaults> standardUserDefaults();

  /// The suite named `suiteName`, or null when the platform gives no object for it: an empty name,
  /// one that starts with '.', holds '/' or NUL (it names a single file), the global domain's
  /// name or the bundle identifier (those are not suites). The suite's folder is the application
  /// container at the time of the call; nothing is created on disk until the first write.
  static std::shared_ptr<UserDefaults> withSuiteName(const std::string& suiteName);

  /// The suite named `suiteName` for reading only, or null for every name that withSuiteName
  /// refuses. Its reads change nothing on disk, whatever the files hold: a suite or global-domain
  /// file that cannot be parsed reads as empty and stays where it is, and no folder, lock or other
  /// file is made. It cannot be written (the object is const). A view through withSuiteName still
  /// moves such a file aside when it next reads or writes the suite.
  static std::shared_ptr<const UserDefaults> readOnlyWithSuiteName(const std::string& suiteName);

  /// Adds `defaults` to the registration domain of the process (volatile, never written), replacing
  /// earlier registrations of the same keys.
  static void registerDefaults(const PropertyListDictionary& defaults);

  explicit UserDefaults(std::string suiteName);  // use withSuiteName
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  const std::string& suiteName() const { return suiteName_; }

  /// The value under `key` from the first domain that has one, or nothing.
  std::optional<PropertyListValue> objectForKey(const std::string& key) const;
  /// Text under `key`: a text as it is, a number in its text form (integers in decimal, reals in
  /// their shortest exact form, booleans as "1" or "0"); nothing for data or an absent key.
  std::optional<std::string> stringForKey(const std::string& key) const;
  /// Data under `key`; nothing when absent or not data.
  std::optional<Data> dataForKey(const std::string& key) const;

  /// Stores `value` under `key` in the suite, replacing any earlier value. Keys and texts may hold
  /// any character, NUL and control characters included.
  /// Throws InvalidArgumentException, before anything is written, when the key or a text value is
  /// not valid UTF-8.
  void setObject(const PropertyListValue& value, const std::string& key);
  /// Removes `key` from the suite; the global and registration domains are left unchanged.
  void removeObjectForKey(const std::string& key);

  /// Every key visible through this object with its value: the registration domain, overridden
  /// by the global domain, overridden by the suite.
  PropertyListDictionary dictionaryRepresentation() const;

  /// Deletes the persistent domain (the file) of the suite named `domainName` in the current
  /// application container; every view of it, in this process and others, reads it empty from
  /// then on and can be written again. A name that cannot be a suite's does nothing.
  void removePersistentDomainForName(const std::string& domainName);

  /// Lowers the largest file size that writers produce and readers accept, for the whole process
  /// (tests of the limit); 0 restores the default of 256 MiB. Thread-safe.
  static void setMaximumFileSizeForTesting(std::size_t bytes);

 private:
  UserDefaults(std::string suiteName, bool readOnly);

  std::string suiteName_;
  // Set: reads leave a damaged file where it is.
  bool readOnly_ = false;
  std::shared_ptr<detail::PersistentDomain> domain_;
  std::shared_ptr<detail::PersistentDomain> global_;
};

}  // namespace vornik::platform
