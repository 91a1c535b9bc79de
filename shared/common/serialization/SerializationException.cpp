/*
 * Builds the messages of the decoding failures and rebuilds a JsonDecodingException's path as the
 * failure passes out through enclosing objects and arrays. Each rebuild keeps the reason and puts
 * the new segment right after the root "$". Each class reports a fixed qualified name.
 */
#include "vornik/shared/common/serialization/SerializationException.h"

#include <utility>

namespace vornik::sdk::serialization {
namespace {

std::string missingFieldMessage(const std::vector<std::string>& fields, const std::string& serialName) {
  // One key gets the singular wording; two or more, for example "Fields [a, b] are required ...".
  // An empty list falls to the plural form, as "Fields []".
  if (fields.size() == 1) {
    return "Field '" + fields.front() + "' is required for type with serial name '" + serialName +
           "', but it was missing";
  }
  std::string list;
  for (const auto& field : fields) {
    if (!list.empty()) list += ", ";
    list += field;
  }
  return "Fields [" + list + "] are required for type with serial name '" + serialName +
         "', but they were missing";
}

// The path continues below the root "$": "$" + ".key" gives "$.key", "$.a" + "[2]" gives "$.a[2]".
std::string below(std::string_view segment, const std::string& path) {
  std::string result = "$";
  // append(path, 1) drops the old leading "$". For example, segment "[2]" with path "$.name" gives
  // "$[2].name".
  result.append(segment).append(path, 1);
  return result;
}

}  // namespace

SerializationException::SerializationException(std::string message) : Throwable(std::move(message)) {}

SerializationException::~SerializationException() = default;

std::string SerializationException::qualifiedName() const {
  return "com.vornik.sdk.serialization.SerializationException";
}

MissingFieldException::MissingFieldException(std::vector<std::string> missingFields, std::string serialName)
    : SerializationException(missingFieldMessage(missingFields, serialName)),
      missingFields_(std::move(missingFields)),
      serialName_(std::move(serialName)) {}

std::string MissingFieldException::qualifiedName() const {
  return "com.vornik.sdk.serialization.MissingFieldException";
}

// The message joins both parts, for example "<reason> at path $.roles"; reason() and path() keep
// them apart for insideKey and insideIndex.
JsonDecodingException::JsonDecodingException(std::string reason, std::string path)
    : SerializationException(reason + " at path " + path), reason_(std::move(reason)), path_(std::move(path)) {}

std::string JsonDecodingException::qualifiedName() const {
  return "com.vornik.sdk.serialization.JsonDecodingException";
}

JsonDecodingException JsonDecodingException::insideKey(std::string_view key) const {
  std::string segment = ".";
  segment += key;
  // For example, insideKey("roles") on path "$" gives "$.roles".
  return JsonDecodingException(reason_, below(segment, path_));
}

JsonDecodingException JsonDecodingException::insideIndex(std::size_t index) const {
  std::string segment = "[";
  segment.append(std::to_string(index)).append("]");
  // For example, index 0 on path "$.role_id" gives "$[0].role_id".
  return JsonDecodingException(reason_, below(segment, path_));
}

}  // namespace vornik::sdk::serialization
