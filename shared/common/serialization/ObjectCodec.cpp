/*
 * Implements the parts of ObjectReader that are not templates. The constructor rejects anything
 * that is not an object and, unless unknown keys are ignored, rejects any key missing from the
 * declared list. find serves lookups for the typed read methods, and finish reports the required
 * keys that were found absent.
 */
#include "vornik/shared/common/serialization/ObjectCodec.h"

#include <algorithm>

namespace vornik::sdk::serialization {

ObjectReader::ObjectReader(const JsonElement& element, const Json& json, std::string_view serialName,
                           std::span<const std::string_view> keys)
    : element_(element), json_(json), serialName_(serialName) {
  if (!element.is_object()) {
    throw JsonDecodingException("Expected a JSON object for type with serial name '" + serialName_ +
                                "', but found " + element.type_name());
  }
  // With unknown keys ignored, the key check is skipped, and keys outside the list are simply
  // never looked up.
  if (json.ignoreUnknownKeys) return;
  for (const auto& [key, value] : element.items()) {
    // A linear search through the declared keys for each key in the object; the first key not
    // declared raises the error.
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      throw JsonDecodingException("Encountered an unknown key '" + key + "' for type with serial name '" +
                                  serialName_ + "'; set ignoreUnknownKeys in the Json settings to skip such keys");
    }
  }
}

const JsonElement* ObjectReader::find(std::string_view key) const {
  const auto found = element_.find(key);
  // Returns a pointer into the element itself, so it stays valid only as long as the element does.
  return found == element_.end() ? nullptr : &*found;
}

void ObjectReader::finish() const {
  // Every absent required key is reported in one error rather than only the first.
  if (!missing_.empty()) throw MissingFieldException(missing_, serialName_);
}

}  // namespace vornik::sdk::serialization
