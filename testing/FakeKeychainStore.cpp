/*
 * Implements a keychain in a map keyed by account, service and the synchronizable flag. Each of
 * the four operations takes the mutex, counts the call, and returns a status set by failWith
 * before it touches any item. Otherwise it selects items through matches(), where a missing
 * account or service matches any value and a missing synchronizable flag means No. item() gives
 * tests a direct view of an unsynchronized item whose account and service are both the given name.
 */
#include "vornik/testing/FakeKeychainStore.h"

#include <vector>

namespace vornik::testing {

using platform::security::ItemAttributes;
using platform::security::ItemQuery;
using platform::security::ItemResult;
using platform::security::ItemUpdate;
using platform::security::OSStatus;
using platform::security::Synchronizable;
namespace security = platform::security;

void FakeKeychainStore::failWith(Operation operation, std::optional<OSStatus> status) {
  const std::lock_guard lock(mutex_);
  if (status) {
    failures_[operation] = *status;
  } else {
    failures_.erase(operation);
  }
}

int FakeKeychainStore::calls(Operation operation) const {
  const std::lock_guard lock(mutex_);
  const auto found = calls_.find(operation);
  return found == calls_.end() ? 0 : found->second;
}

std::optional<security::Bytes> FakeKeychainStore::item(const std::string& name) const {
  const std::lock_guard lock(mutex_);
  // Finds only items stored with the flag false, so an item added as synchronizable is invisible
  // here.
  const auto found = items_.find(Key{name, name, false});
  if (found == items_.end()) return std::nullopt;
  return found->second.valueData;
}

// The caller must hold mutex_. The call is counted even when a failure status is returned.
std::optional<OSStatus> FakeKeychainStore::injected(Operation operation) {
  ++calls_[operation];
  const auto found = failures_.find(operation);
  if (found == failures_.end()) return std::nullopt;
  return found->second;
}

bool FakeKeychainStore::matches(const Key& key, const ItemQuery& query) {
  // A query without the flag never sees synchronizable items; Any matches items with either flag.
  const auto synchronizable = query.synchronizable.value_or(Synchronizable::No);
  return (!query.account || *query.account == std::get<0>(key)) && (!query.service || *query.service == std::get<1>(key)) &&
         (synchronizable == Synchronizable::Any || (synchronizable == Synchronizable::Yes) == std::get<2>(key));
}

OSStatus FakeKeychainStore::itemAdd(const ItemQuery& attributes) {
  const std::lock_guard lock(mutex_);
  if (const auto status = injected(Operation::Add)) return *status;
  // Any is accepted only in queries, because a stored item must have the flag either set or
  // cleared.
  if (attributes.synchronizable == Synchronizable::Any) return security::kStatusParam;
  // A missing account or service is stored as an empty string, so two adds with the same service
  // and no account collide as a duplicate.
  const Key key{attributes.account.value_or(""), attributes.service.value_or(""),
                attributes.synchronizable == Synchronizable::Yes};
  if (items_.contains(key)) return security::kStatusDuplicateItem;
  ItemAttributes item;
  item.account = std::get<0>(key);
  item.service = std::get<1>(key);
  item.synchronizable = std::get<2>(key);
  item.accessControl = attributes.accessControl;
  if (attributes.accessible) item.accessible = *attributes.accessible;
  item.valueData = attributes.valueData.value_or(security::Bytes{});
  items_.emplace(key, std::move(item));
  return security::kStatusSuccess;
}

OSStatus FakeKeychainStore::itemCopyMatching(const ItemQuery& query, ItemResult* result) {
  const std::lock_guard lock(mutex_);
  if (const auto status = injected(Operation::CopyMatching)) return *status;
  std::vector<ItemAttributes> found;
  for (const auto& [key, item] : items_) {
    if (matches(key, query)) found.push_back(item);
    // With MatchLimit::One the loop stops at the first match in map order (account, then service,
    // then flag).
    if (!found.empty() && query.matchLimit == security::MatchLimit::One) break;
  }
  if (found.empty()) return security::kStatusItemNotFound;
  // A null result still reports whether anything matched.
  if (result == nullptr) return security::kStatusSuccess;
  if (!query.returnData) {
    for (auto& item : found) item.valueData.reset();
  }
  if (!query.returnData && !query.returnAttributes) {
    *result = std::monostate{};
  } else if (!query.returnAttributes) {
    std::vector<security::Bytes> data;
    for (auto& item : found) data.push_back(std::move(*item.valueData));
    // The shape follows the limit: a single byte string for One, a vector otherwise.
    if (query.matchLimit == security::MatchLimit::One) {
      *result = std::move(data.front());
    } else {
      *result = std::move(data);
    }
  } else if (query.matchLimit == security::MatchLimit::One) {
    *result = std::move(found.front());
  } else {
    *result = std::move(found);
  }
  return security::kStatusSuccess;
}

OSStatus FakeKeychainStore::itemUpdate(const ItemQuery& query, const ItemUpdate& update) {
  const std::lock_guard lock(mutex_);
  if (const auto status = injected(Operation::Update)) return *status;
  // Rejects an update that changes nothing, and one that sets both accessible and accessControl.
  if ((!update.valueData && !update.accessible && !update.accessControl) || (update.accessible && update.accessControl)) {
    return security::kStatusParam;
  }
  bool any = false;
  for (auto& [key, item] : items_) {
    if (!matches(key, query)) continue;
    any = true;
    if (update.valueData) item.valueData = update.valueData;
    if (update.accessible) {
      item.accessible = *update.accessible;
      // Setting accessible clears any access control, so an item never carries both.
      item.accessControl.reset();
    }
    if (update.accessControl) item.accessControl = update.accessControl;
  }
  // Every matching item is updated, not only the first.
  return any ? security::kStatusSuccess : security::kStatusItemNotFound;
}

OSStatus FakeKeychainStore::itemDelete(const ItemQuery& query) {
  const std::lock_guard lock(mutex_);
  if (const auto status = injected(Operation::Delete)) return *status;
  // Removes every match; a query with no account, service or flag removes all unsynchronized
  // items.
  const auto removed = std::erase_if(items_, [&](const auto& entry) { return matches(entry.first, query); });
  return removed > 0 ? security::kStatusSuccess : security::kStatusItemNotFound;
}

}  // namespace vornik::testing
