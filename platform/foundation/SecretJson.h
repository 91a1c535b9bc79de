// Reads chosen members of a JSON object, such as a stored key or a decrypted token, without any copy
// of their characters outside storage that is wiped when freed. A general JSON parser keeps every
// token in buffers of its own (nlohmann::json's lexer in a plain std::vector<char>), whatever string
// type its values have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/SecretBytes.h"

namespace vornik::platform {

/// A member's value as readSecretJsonMembers answers it.
struct SecretJsonValue {
  enum class Kind { String, Number, Boolean, Null, Object, Array };
  Kind kind = Kind::Null;
  /// A string's characters (escapes decoded, UTF-8); a number or boolean as nlohmann::json writes
  /// the value it reads (an integer within 64 bits as written, but -0 as 0; another number as the
  /// nearest double); empty for null, an object or an array.
  SecretBytes text;
};

/// Reads the JSON text `text`, which must hold one object, and answers for each of `keys` the
/// value of the object's member of that key (the last one when the key repeats), or nothing when
/// it has none; keys are compared once their escapes are decoded. The other members are checked in
/// place and copied nowhere.
///
/// Accepts exactly the texts that nlohmann::json's parser accepts whose value is an object: RFC 8259
/// with strict UTF-8 in strings, a byte-order mark at the start, a NUL byte outside a string read as
/// the end of the text, a number that overflows a double refused; and at most `maxDepth` objects and
/// arrays inside one another (the object itself is the first). Raises InvalidArgumentException,
/// naming the byte offset, for any other text; its message holds no character of the text.
VORNIK_PLATFORM_EXPORT std::vector<std::optional<SecretJsonValue>> readSecretJsonMembers(
    std::span<const std::uint8_t> text, std::span<const std::string_view> keys,
    std::size_t maxDepth = std::numeric_limits<std::size_t>::max());

}  // namespace vornik::platform
