// The reader of chosen JSON members into wiped storage (stored passkeys, the legacy session state)
// on arbitrary text, against nlohmann::json: it accepts exactly the objects that nlohmann::json
// reads, answers the same members, honours its nesting limit, and never crashes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vornik/platform/foundation/SecretJson.h"
#include "vornik/platform/foundation/Throwable.h"

namespace {

using vornik::platform::SecretJsonValue;
using Kind = SecretJsonValue::Kind;

constexpr std::string_view kKeys[] = {"privateKey", "userID", "session_token", "a", ""};

// The depth of the deepest object or array in the text, the value itself counted; a value that a
// repeated key replaced counts too.
struct DepthCounter {
  using json = nlohmann::json;
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool open() {
    deepest = std::max(deepest, ++depth);
    return true;
  }
  bool close() {
    --depth;
    return true;
  }
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  bool key(json::string_t&) { return true; }
  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }
};

Kind kindOf(const nlohmann::json& value) {
  if (value.is_string()) return Kind::String;
  if (value.is_number()) return Kind::Number;
  if (value.is_boolean()) return Kind::Boolean;
  if (value.is_object()) return Kind::Object;
  if (value.is_array()) return Kind::Array;
  return Kind::Null;
}

bool read(std::span<const std::uint8_t> text, std::size_t maxDepth,
          std::vector<std::optional<SecretJsonValue>>& values) {
  try {
    values = vornik::platform::readSecretJsonMembers(text, kKeys, maxDepth);
    return true;
  } catch (const vornik::platform::InvalidArgumentException&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> text(data, size);
  const auto parsed = nlohmann::json::parse(data, data + size, nullptr, false);
  const bool object = !parsed.is_discarded() && parsed.is_object();
  std::vector<std::optional<SecretJsonValue>> values;
  if (read(text, SIZE_MAX, values) != object) std::abort();
  if (!object) return 0;
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    const auto member = parsed.find(std::string(kKeys[i]));
    if ((member != parsed.end()) != values[i].has_value()) std::abort();
    if (member == parsed.end()) continue;
    if (values[i]->kind != kindOf(*member)) std::abort();
    std::string expected;
    if (member->is_string()) {
      expected = member->get<std::string>();
    } else if (member->is_number() || member->is_boolean()) {
      expected = member->dump();
    }
    if (std::string(values[i]->text.begin(), values[i]->text.end()) != expected) std::abort();
  }
  // The nesting limit: the text's own depth passes, one less fails.
  DepthCounter counter;
  nlohmann::json::sax_parse(data, data + size, &counter);
  const std::size_t depth = counter.deepest;
  if (!read(text, depth, values) || read(text, depth - 1, values)) std::abort();
  return 0;
}
