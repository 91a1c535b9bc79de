/*
 * Implements the primitive readers and the built-in serializers of integers, booleans, texts and
 * byte arrays, plus the type-erased loops behind list serialization. Every decode funnels into the
 * primitive readers, which accept only the matching JSON type unless json.isLenient lets numbers,
 * booleans and numeric text cross over. Each mismatch ends in JsonDecodingException. The list and
 * byte-array loops catch an element's failure and rethrow it through insideIndex, so the error
 * carries the element's position. Each serializer instance is a function-local static created on
 * its first use.
 */
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/platform/foundation/NoDestructor.h"

#include <charconv>
#include <limits>

namespace vornik::sdk::serialization {
namespace primitive {
namespace {

// Marked noreturn so the readers below can end on a call to it without a return statement.
[[noreturn]] void mismatch(std::string_view expected, const JsonElement& element) {
  throw JsonDecodingException("Expected " + std::string(expected) + ", but found " + element.type_name());
}

// The JSON kinds that lenient reading will turn into text.
bool isLiteral(const JsonElement& element) { return element.is_number() || element.is_boolean(); }

}  // namespace

// Must accept exactly the cases readText accepts; EnumSerializer::coercesToDefault relies on the
// two agreeing.
bool isText(const JsonElement& element, const Json& json) {
  return element.is_string() || (json.isLenient && isLiteral(element));
}

std::string readText(const JsonElement& element, const Json& json) {
  if (element.is_string()) return element.get_ref<const std::string&>();
  // dump yields the literal's JSON text: 12 gives "12", true gives "true", 1.5 gives "1.5".
  if (json.isLenient && isLiteral(element)) return element.dump();
  mismatch("a JSON string", element);
}

// Tries an unsigned number, then a signed number, then (lenient only) decimal text. Anything else,
// including 1.5, null or a strict-mode string, falls through to the mismatch at the end.
std::int64_t readInteger(const JsonElement& element, const Json& json, std::int64_t minimum, std::int64_t maximum,
                         std::string_view typeName) {
  const auto outOfRange = [&](const std::string& text) {
    return JsonDecodingException("Number " + text + " does not fit type '" + std::string(typeName) + "'");
  };
  // Tested before the signed branch so a large unsigned value is compared as unsigned rather than
  // read through int64. For Int, 3000000000 exceeds 2147483647 and is rejected here.
  if (element.is_number_unsigned()) {
    const auto value = element.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(maximum)) throw outOfRange(element.dump());
    return static_cast<std::int64_t>(value);
  }
  if (element.is_number_integer()) {
    const auto value = element.get<std::int64_t>();
    if (value < minimum || value > maximum) throw outOfRange(element.dump());
    return value;
  }
  // from_chars parses base 10 with an optional leading '-'. "42" gives 42; "42x" stops early and
  // "+5" or "" give invalid_argument, both reported as not an integer.
  if (json.isLenient && element.is_string()) {
    const auto& text = element.get_ref<const std::string&>();
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error == std::errc::invalid_argument || stop != end) {
      throw JsonDecodingException("Expected an integer of type '" + std::string(typeName) + "', but found '" +
                                  text + "'");
    }
    // "99999999999999999999" overflows int64 inside from_chars; "200" parses but exceeds Byte's
    // 127. Both are reported as not fitting the type.
    if (error == std::errc::result_out_of_range || value < minimum || value > maximum) throw outOfRange(text);
    return value;
  }
  mismatch("an integer of type '" + std::string(typeName) + "'", element);
}

// Lenient text must be exactly "true" or "false", so "TRUE" and "1" fail. A number is never taken
// as a boolean, even in lenient mode.
bool readBoolean(const JsonElement& element, const Json& json) {
  if (element.is_boolean()) return element.get<bool>();
  if (json.isLenient && element.is_string()) {
    const auto& text = element.get_ref<const std::string&>();
    if (text == "true") return true;
    if (text == "false") return false;
  }
  mismatch("a JSON boolean", element);
}

JsonElement text(std::string_view value) { return std::string(value); }

}  // namespace primitive

namespace detail {

// Calls item for indexes 0 through size-1 in order, so the array keeps the list's order. context
// is passed through untouched.
JsonElement encodeList(std::size_t size, const void* context, const Json& json,
                       JsonElement (*item)(const void* context, std::size_t index, const Json& json)) {
  JsonElement array = JsonElement::array();
  for (std::size_t i = 0; i < size; ++i) array.push_back(item(context, i, json));
  return array;
}

void decodeList(const JsonElement& element, void* context, const Json& json, void (*reserve)(void*, std::size_t),
                void (*item)(void* context, const JsonElement& element, const Json& json)) {
  if (!element.is_array()) {
    throw JsonDecodingException(std::string("Expected a JSON array, but found ") + element.type_name());
  }
  // Called once with the full length before any item, so the callback can reserve storage up
  // front.
  reserve(context, element.size());
  for (std::size_t i = 0; i < element.size(); ++i) {
    try {
      item(context, element[i], json);
    } catch (const JsonDecodingException& error) {
      // Only decoding failures gain the index; any other exception passes through unchanged.
      throw error.insideIndex(i);
    }
  }
}

}  // namespace detail

// Built once on first call; each later call returns the same instance.
const Int32Serializer& Int32Serializer::instance() {
  static const platform::NoDestructor<Int32Serializer> serializer;
  return *serializer;
}

// The json settings play no part in writing a number.
JsonElement Int32Serializer::encode(const std::int32_t& value, const Json& /*json*/) const { return value; }

// The cast loses nothing, because readInteger has already bounded the value to the int32 range;
// 2147483648 is rejected before it gets here.
std::int32_t Int32Serializer::decode(const JsonElement& element, const Json& json) const {
  return static_cast<std::int32_t>(primitive::readInteger(element, json, std::numeric_limits<std::int32_t>::min(),
                                                          std::numeric_limits<std::int32_t>::max(), serialName()));
}

const Int64Serializer& Int64Serializer::instance() {
  static const platform::NoDestructor<Int64Serializer> serializer;
  return *serializer;
}

JsonElement Int64Serializer::encode(const std::int64_t& value, const Json& /*json*/) const { return value; }

// The bounds are the full int64 range, so only an unsigned value above 9223372036854775807 or
// unparsable text fails.
std::int64_t Int64Serializer::decode(const JsonElement& element, const Json& json) const {
  return primitive::readInteger(element, json, std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max(), serialName());
}

const BooleanSerializer& BooleanSerializer::instance() {
  static const platform::NoDestructor<BooleanSerializer> serializer;
  return *serializer;
}

JsonElement BooleanSerializer::encode(const bool& value, const Json& /*json*/) const { return value; }

bool BooleanSerializer::decode(const JsonElement& element, const Json& json) const {
  return primitive::readBoolean(element, json);
}

const StringSerializer& StringSerializer::instance() {
  static const platform::NoDestructor<StringSerializer> serializer;
  return *serializer;
}

JsonElement StringSerializer::encode(const std::string& value, const Json& /*json*/) const { return value; }

// Under lenient settings a JSON number 12 decodes to the text "12".
std::string StringSerializer::decode(const JsonElement& element, const Json& json) const {
  return primitive::readText(element, json);
}

const ByteArraySerializer& ByteArraySerializer::instance() {
  static const platform::NoDestructor<ByteArraySerializer> serializer;
  return *serializer;
}

// Each byte is reinterpreted as signed before writing: 0x80 becomes -128, while 0x7F stays 127.
JsonElement ByteArraySerializer::encode(const std::vector<std::uint8_t>& value, const Json& /*json*/) const {
  JsonElement array = JsonElement::array();
  for (const std::uint8_t byte : value) array.push_back(static_cast<std::int8_t>(byte));
  return array;
}

std::vector<std::uint8_t> ByteArraySerializer::decode(const JsonElement& element, const Json& json) const {
  if (!element.is_array()) {
    throw JsonDecodingException(std::string("Expected a JSON array, but found ") + element.type_name());
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(element.size());
  for (std::size_t i = 0; i < element.size(); ++i) {
    try {
      // Reverses the encoding: -1 becomes 255. A number such as 128 or 255 is rejected with "Byte"
      // in the message, and in lenient mode the text "-1" is also accepted.
      bytes.push_back(static_cast<std::uint8_t>(primitive::readInteger(element[i], json, -128, 127, "Byte")));
    } catch (const JsonDecodingException& error) {
      throw error.insideIndex(i);
    }
  }
  return bytes;
}

}  // namespace vornik::sdk::serialization
