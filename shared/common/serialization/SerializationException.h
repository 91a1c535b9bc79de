// Failures of JSON encoding and decoding.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vornik/shared/Export.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::sdk::serialization {

/// Root of every failure that encoding or decoding raises. Encoding raises it directly (for a text
/// that is not valid UTF-8, or a value that its serializer cannot write); decoding raises one of
/// the two subtypes below. Immutable; safe to read from any thread.
class VORNIK_SDK_EXPORT SerializationException : public platform::Throwable {
 public:
  explicit SerializationException(std::string message);
  ~SerializationException() override;
  std::string qualifiedName() const override;
};

/// A required key was absent from a JSON object. Names every absent key, in declaration order,
/// and the serial name of the record that declares them.
class VORNIK_SDK_EXPORT MissingFieldException final : public SerializationException {
 public:
  MissingFieldException(std::vector<std::string> missingFields, std::string serialName);
  const std::vector<std::string>& missingFields() const { return missingFields_; }
  const std::string& serialName() const { return serialName_; }
  std::string qualifiedName() const override;

 private:
  std::vector<std::string> missingFields_;
  std::string serialName_;
};

/// The input could not be read: malformed JSON, nesting deeper than the limit, a value of the
/// wrong type, a number out of range, an unknown enum name, an unknown key, a missing or unknown
/// type tag. `reason()` says what was wrong and `path()` where ("$.data.rbac_policy.roles[0]").
class VORNIK_SDK_EXPORT JsonDecodingException final : public SerializationException {
 public:
  explicit JsonDecodingException(std::string reason, std::string path = "$");
  const std::string& reason() const { return reason_; }
  const std::string& path() const { return path_; }
  std::string qualifiedName() const override;

  /// The same failure, seen from the enclosing object (`key`) or array (`index`).
  JsonDecodingException insideKey(std::string_view key) const;
  JsonDecodingException insideIndex(std::size_t index) const;

 private:
  std::string reason_;
  std::string path_;
};

}  // namespace vornik::sdk::serialization
