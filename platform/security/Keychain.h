// The keychain: generic-password items kept in one SQLite file of the application container
// (<container>/Library/Keychains/keychain.db, mode 0600 in a 0700 folder).
//
// Items are identified by class, account, service and whether they are synchronizable; two items
// with the same four values cannot exist (kStatusDuplicateItem). Every function is synchronous,
// runs on the calling thread and is safe to call from any number of threads and processes at
// once: writes are transactions that wait up to a busy timeout for other writers. A stored file
// that is not a keychain (foreign, truncated or corrupted) is never changed or replaced; every
// operation answers kStatusDecode for it, and a file that cannot be opened gives
// kStatusNotAvailable.
//
// Items whose access control asks for user authentication are handed out only after the
// process's authentication device (platform/localauth) approved a prompt; the prompt blocks the
// calling thread. Items protected by kAccessControlBiometryCurrentSet are bound to the biometry
// enrolled when they were written and are not found once that set changed. Items that need an
// unlocked device give kStatusInteractionNotAllowed while the device is locked.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/SecretBytes.h"
#include "vornik/platform/security/AccessControl.h"
#include "vornik/platform/security/OSStatus.h"

namespace vornik::platform::security {

/// The data of an item: every copy that the keychain makes or hands out is wiped when freed.
using Bytes = SecretBytes;

enum class ItemClass : std::int32_t { GenericPassword = 1 };

/// The synchronizable attribute of a query: items that are not synchronizable (the default when a
/// query gives none), synchronizable items, or both (queries only).
enum class Synchronizable { No, Yes, Any };

enum class MatchLimit { One, All };

/// Whether a read may show an authentication prompt. Skip leaves out, without a prompt, every
/// item that would need one.
enum class AuthenticationUI { Allow, Skip };

/// A query, or the attributes of a new item. Each function says which members it reads; it
/// ignores the others.
struct VORNIK_PLATFORM_EXPORT ItemQuery {
  ItemClass itemClass = ItemClass::GenericPassword;
  std::optional<std::string> account;  ///< absent in a query: any account
  std::optional<std::string> service;  ///< absent in a query: any service
  std::optional<Synchronizable> synchronizable;

  // Attributes of a new item (itemAdd).
  std::optional<Bytes> valueData;
  std::optional<Accessibility> accessible;
  std::optional<AccessControl> accessControl;

  // What a read answers (itemCopyMatching).
  bool returnData = false;
  bool returnAttributes = false;
  MatchLimit matchLimit = MatchLimit::One;
  AuthenticationUI authenticationUI = AuthenticationUI::Allow;
  std::optional<std::string> operationPrompt;  ///< the prompt's reason text
  /// Accepted for compatibility with the platform's queries; there is one keychain here.
  bool useDataProtectionKeychain = false;
};

/// The attributes of one item, with its data when the read asked for it.
struct VORNIK_PLATFORM_EXPORT ItemAttributes {
  ItemClass itemClass = ItemClass::GenericPassword;
  std::string account;
  std::string service;
  bool synchronizable = false;
  Accessibility accessible = Accessibility::WhenUnlocked;
  std::optional<AccessControl> accessControl;
  std::chrono::system_clock::time_point creationDate;
  std::chrono::system_clock::time_point modificationDate;
  std::optional<Bytes> valueData;
};

/// What a read answers: nothing (neither data nor attributes asked for), the data of one item,
/// the attributes of one item, or a list of either (MatchLimit::All).
using ItemResult = std::variant<std::monostate, Bytes, ItemAttributes, std::vector<Bytes>, std::vector<ItemAttributes>>;

/// New values for the items that an update matches; absent members stay as they are.
struct VORNIK_PLATFORM_EXPORT ItemUpdate {
  std::optional<Bytes> valueData;
  /// A new accessibility; it removes the access control.
  std::optional<Accessibility> accessible;
  /// A new access control, bound to the biometry enrolled now.
  std::optional<AccessControl> accessControl;
};

/// Adds an item with the class, account, service, synchronizable flag (Yes or No), data and either
/// an accessibility (default WhenUnlocked) or an access control of `attributes`.
/// Answers kStatusSuccess; kStatusDuplicateItem when such an item exists (whatever the state of
/// the device); kStatusParam for
/// Synchronizable::Any or for both an accessibility and an access control;
/// kStatusAuthFailed when the protection needs a passcode and the device has none;
/// kStatusInteractionNotAllowed when it needs an unlocked device and the device is locked (or the
/// store stayed busy); kStatusDecode, kStatusNotAvailable, kStatusIO for a store that cannot be used.
VORNIK_PLATFORM_EXPORT OSStatus itemAdd(const ItemQuery& attributes);

/// Finds the items of the query's class, account, service and synchronizable flag, oldest first,
/// and stores in `*result` (when not null) what `returnData` and `returnAttributes` ask for: one
/// item for MatchLimit::One, all for MatchLimit::All. `*result` is changed only on success.
/// Items that need user authentication are left out for AuthenticationUI::Skip; otherwise one
/// prompt (text: `operationPrompt`) must succeed before they are answered.
/// Answers kStatusSuccess; kStatusItemNotFound; kStatusUserCanceled when the user cancelled the
/// prompt; kStatusAuthFailed when the authentication failed or cannot be done;
/// kStatusInteractionNotAllowed when a matching item needs an unlocked device and the device is
/// locked, or the store stayed busy; kStatusDecode, kStatusNotAvailable, kStatusIO as for itemAdd.
VORNIK_PLATFORM_EXPORT OSStatus itemCopyMatching(const ItemQuery& query, ItemResult* result);

/// Changes every item that the query's class, account, service and synchronizable flag match.
/// Updating needs no user authentication.
/// Answers kStatusSuccess; kStatusItemNotFound; kStatusParam for an empty update or one with both
/// an accessibility and an access control; kStatusAuthFailed and kStatusInteractionNotAllowed as
/// for itemAdd (for the new protection, or a matched item that needs an unlocked device);
/// kStatusDecode, kStatusNotAvailable, kStatusIO as for itemAdd.
VORNIK_PLATFORM_EXPORT OSStatus itemUpdate(const ItemQuery& query, const ItemUpdate& update);

/// Deletes every item that the query's class, account, service and synchronizable flag match,
/// whatever its protection, without a prompt.
/// Answers kStatusSuccess; kStatusItemNotFound; kStatusDecode, kStatusNotAvailable, kStatusIO,
/// kStatusInteractionNotAllowed (store busy) as for itemAdd.
VORNIK_PLATFORM_EXPORT OSStatus itemDelete(const ItemQuery& query);

/// The keychain as a service that can be handed in: the four item operations above, with the same
/// arguments, answers and threading. Implementations are safe to call from any thread at once.
/// Tests hand in a fake (testing/FakeKeychainStore.h) to make the keychain answer chosen statuses.
class VORNIK_PLATFORM_EXPORT KeychainStore {
 public:
  virtual ~KeychainStore();
  virtual OSStatus itemAdd(const ItemQuery& attributes) = 0;
  virtual OSStatus itemCopyMatching(const ItemQuery& query, ItemResult* result) = 0;
  virtual OSStatus itemUpdate(const ItemQuery& query, const ItemUpdate& update) = 0;
  virtual OSStatus itemDelete(const ItemQuery& query) = 0;
  /// After an operation of the calling thread that answered kStatusDecode, kStatusNotAvailable or
  /// kStatusIO: what failed on the machine (the file or folder and the system's reason, or the
  /// damaged file), for error descriptions; empty when unknown (the default).
  virtual std::string failureReason() const;

  /// The process's SQLite keychain of the current application container (the free functions
  /// above). Never null; one shared instance.
  static std::shared_ptr<KeychainStore> system();
};

/// The keychain file of the current application container.
VORNIK_PLATFORM_EXPORT std::filesystem::path keychainDatabasePath();

/// How long a keychain operation waits for another connection's lock before it answers
/// kStatusInteractionNotAllowed (default 5 s). For tests of a busy store. Thread-safe.
VORNIK_PLATFORM_EXPORT void setKeychainBusyTimeoutForTesting(std::chrono::milliseconds timeout);

}  // namespace vornik::platform::security
