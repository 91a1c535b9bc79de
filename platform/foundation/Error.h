// The platform's error object: a domain, a code and user information.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform {

/// User-information key of the localized description.
inline constexpr const char kLocalizedDescriptionKey[] = "NSLocalizedDescription";

/// A value of an error's user information: a text, a number, or an error object.
using ErrorInfoValue = std::variant<std::string, std::int64_t, std::exception_ptr>;

/// Platform error (domain, code, user info). It is a value, and it can also be thrown.
class VORNIK_PLATFORM_EXPORT Error : public Throwable {
 public:
  using UserInfo = std::vector<std::pair<std::string, ErrorInfoValue>>;

  Error(std::string domain, std::int64_t code, UserInfo userInfo = {});

  const std::string& domain() const { return domain_; }
  std::int64_t code() const { return code_; }
  /// Entries in insertion order; keys are unique.
  const UserInfo& userInfo() const { return userInfo_; }
  /// The value under `key`, or null.
  const ErrorInfoValue* find(const std::string& key) const;

  /// The text under kLocalizedDescriptionKey, else the platform's default text
  /// "The operation couldn’t be completed. (<domain> error <code>.)".
  std::string localizedDescription() const;

  std::optional<std::string> message() const override;
  std::string qualifiedName() const override;
  /// "Error Domain=<domain> Code=<code> \"<localized description>\"".
  std::string toString() const override;

  friend VORNIK_PLATFORM_EXPORT bool operator==(const Error& a, const Error& b);

 private:
  std::string domain_;
  std::int64_t code_;
  UserInfo userInfo_;
};

}  // namespace vornik::platform
