// Internal to VornikPlatform: owned libplist trees and their conversion to the platform's values.
// libplist's node handle is an untyped pointer; it is spelled `void*` here so that this header does
// not pull in libplist.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vornik/platform/foundation/PropertyListSerialization.h"

namespace vornik::platform::detail {

struct PlistDeleter {
  void operator()(void* node) const;
};
/// A libplist node that owns its subtree.
using PlistTree = std::unique_ptr<void, PlistDeleter>;

PlistTree newPlistDictionary();
PlistTree copyPlistTree(void* node);

/// Parses a property-list file whose root is a dictionary, with the C numeric locale. Null for
/// bytes that PropertyListSerialization::dictionaryWithData rejects.
PlistTree parsePlistDictionary(std::string_view bytes);

/// The XML property list of a tree, written with the C numeric locale.
std::string serializePlist(void* tree);

/// The value of a dictionary entry, or nothing for kinds that the platform does not model.
std::optional<PropertyListValue> plistValue(void* node);

/// A new node holding `value`. Throws InvalidArgumentException for text that holds a NUL
/// character, which a property list cannot carry.
PlistTree newPlistNode(const PropertyListValue& value);

/// Calls `visit(key, node)` for every entry of a dictionary.
template <typename Visit>
void forEachPlistEntry(void* dictionary, Visit&& visit);

// libplist's iteration, wrapped so that callers need not include its header.
struct PlistIteration {
  explicit PlistIteration(void* dictionary);
  ~PlistIteration();
  PlistIteration(const PlistIteration&) = delete;
  PlistIteration& operator=(const PlistIteration&) = delete;
  /// The next entry's key and node; false at the end. The key stays valid until the next call.
  bool next(std::string& key, void*& node);

 private:
  void* dictionary_;
  void* iterator_ = nullptr;
};

template <typename Visit>
void forEachPlistEntry(void* dictionary, Visit&& visit) {
  PlistIteration iteration(dictionary);
  std::string key;
  void* node = nullptr;
  while (iteration.next(key, node)) visit(key, node);
}

}  // namespace vornik::platform::detail
