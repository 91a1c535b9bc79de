// A map that keeps its entries in the order of first insertion.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vornik::sdk::data {

/// Iterates in the order in which keys were first put; putting a key that is already present
/// replaces its value and keeps its place. Lookups are by hash. Not synchronised: like any
/// standard container, share it between threads only for reading.
template <class K, class V>
class InsertionOrderedMap {
 public:
  using value_type = std::pair<K, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  void put(K key, V value) {
    if (const auto found = index_.find(key); found != index_.end()) {
      entries_[found->second].second = std::move(value);
      return;
    }
    index_.emplace(key, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
  }

  /// The value stored for `key`, or null. The pointer is valid until the map changes.
  const V* find(const K& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second].second;
  }

  bool contains(const K& key) const { return index_.contains(key); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  /// The entries in iteration order.
  const std::vector<value_type>& entries() const { return entries_; }

  /// Equal when both hold the same entries in the same order.
  friend bool operator==(const InsertionOrderedMap& a, const InsertionOrderedMap& b) {
    return a.entries_ == b.entries_;
  }

 private:
  std::vector<value_type> entries_;
  std::unordered_map<K, std::size_t> index_;
};

}  // namespace vornik::sdk::data
