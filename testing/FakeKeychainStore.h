// An in-memory keychain for tests, with fault injection.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "vornik/platform/security/Keychain.h"

namespace vornik::testing {

/// Keeps generic-password items in memory, matched by account, service and the synchronizable
/// flag as the real keychain matches them; it has no protection, no prompt and no device state.
/// `failWith` makes chosen operations answer a chosen status without touching the items.
/// Thread-safe.
class FakeKeychainStore final : public platform::security::KeychainStore {
 public:
  enum class Operation { Add, CopyMatching, Update, Delete };

  /// From now on `operation` answers `status` (nothing: it works again).
  void failWith(Operation operation, std::optional<platform::security::OSStatus> status);
  /// How many times `operation` was called.
  int calls(Operation operation) const;
  /// The stored data of the item `name` (account and service both `name`), or nothing.
  std::optional<platform::security::Bytes> item(const std::string& name) const;

  platform::security::OSStatus itemAdd(const platform::security::ItemQuery& attributes) override;
  platform::security::OSStatus itemCopyMatching(const platform::security::ItemQuery& query,
                                                platform::security::ItemResult* result) override;
  platform::security::OSStatus itemUpdate(const platform::security::ItemQuery& query,
                                          const platform::security::ItemUpdate& update) override;
  platform::security::OSStatus itemDelete(const platform::security::ItemQuery& query) override;

 private:
  using Key = std::tuple<std::string, std::string, bool>;  // account, service, synchronizable
  std::optional<platform::security::OSStatus> injected(Operation operation);
  static bool matches(const Key& key, const platform::security::ItemQuery& query);

  mutable std::mutex mutex_;
  std::map<Key, platform::security::ItemAttributes> items_;
  std::map<Operation, platform::security::OSStatus> failures_;
  std::map<Operation, int> calls_;
};

}  // namespace vornik::testing
