/*
 * Implements Error. User information is kept as a list of pairs in first-insertion order, with
 * duplicate keys merged when the error is built. find() and equality both rely on that order and
 * uniqueness.
 */
#include "vornik/platform/foundation/Error.h"

namespace vornik::platform {

Error::Error(std::string domain, std::int64_t code, UserInfo userInfo)
    : domain_(std::move(domain)), code_(code) {
  // Later entries replace earlier ones under the same key, as in a dictionary.
  for (auto& [key, value] : userInfo) {
    // A linear search over the kept entries. For {k:"a", n:3, k:"b"} the result is [(k,"b"),
    // (n,3)], where k keeps its first position.
    bool replaced = false;
    for (auto& entry : userInfo_) {
      if (entry.first == key) {
        entry.second = std::move(value);
        replaced = true;
        break;
      }
    }
    if (!replaced) userInfo_.emplace_back(std::move(key), std::move(value));
  }
}

const ErrorInfoValue* Error::find(const std::string& key) const {
  for (const auto& entry : userInfo_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

std::string Error::localizedDescription() const {
  if (const auto* value = find(kLocalizedDescriptionKey)) {
    // A description stored as a number or an error falls through to the default text.
    if (const auto* text = std::get_if<std::string>(value)) return *text;
  }
  return "The operation couldn\u2019t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

std::optional<std::string> Error::message() const { return localizedDescription(); }

std::string Error::qualifiedName() const { return "vornik.platform.Error"; }

std::string Error::toString() const {
  return "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + localizedDescription() + "\"";
}

bool operator==(const Error& a, const Error& b) {
  // Entries are compared position by position, so the same entries in a different order compare
  // unequal.
  if (a.domain_ != b.domain_ || a.code_ != b.code_ || a.userInfo_.size() != b.userInfo_.size()) return false;
  for (std::size_t i = 0; i < a.userInfo_.size(); ++i) {
    if (a.userInfo_[i] != b.userInfo_[i]) return false;
  }
  return true;
}

}  // namespace vornik::platform
