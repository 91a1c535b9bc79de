/*
 * Parses JSON text into a JsonElement tree through an event handler, TreeBuilder, fed by
 * nlohmann's sax_parse, and renders trees back to text. TreeBuilder keeps a stack of pointers to
 * the containers still open plus a pointer to the object slot named by the last key; each scalar
 * or new container is placed at the root, appended to an open array, or stored in that slot.
 * Parser failures and handler refusals both surface as JsonDecodingException. The two preset
 * settings are function-local statics that are built once and never destroyed.
 */
#include "vornik/shared/common/serialization/Json.h"

#include <utility>
#include <vector>

#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::sdk::serialization {
namespace {

// Builds the element tree from parser events, refusing nesting beyond kMaxNestingDepth. The
// parser itself is iterative; the limit protects everything that later walks the tree
// recursively (copies, comparisons, printing).
class TreeBuilder {
 public:
  using number_integer_t = JsonElement::number_integer_t;
  using number_unsigned_t = JsonElement::number_unsigned_t;
  using number_float_t = JsonElement::number_float_t;
  using string_t = JsonElement::string_t;
  using binary_t = JsonElement::binary_t;

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(number_integer_t value) { return put(value); }
  bool number_unsigned(number_unsigned_t value) { return put(value); }
  bool number_float(number_float_t value, const string_t& /*text*/) { return put(value); }
  bool string(string_t& value) { return put(std::move(value)); }
  bool binary(binary_t& /*value*/) {
    error_ = "binary values are not JSON";
    return false;
  }

  bool start_object(std::size_t /*elements*/) { return open(JsonElement::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*elements*/) { return open(JsonElement::array()); }
  bool end_array() { return close(); }

  // operator[] inserts a null slot for a new key and returns the existing slot for a repeated one,
  // so the value that follows overwrites it where it already stands.
  bool key(string_t& name) {
    // An existing key keeps its place and takes the new value: the last value wins.
    slot_ = &(*stack_.back())[name];
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const nlohmann::json::exception& error) {
    error_ = std::string("Malformed JSON: ") + error.what();
    return false;
  }

  JsonElement take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  // Pointers kept on stack_ stay valid because new children only ever go into the innermost open
  // container, whose own address does not move while it is open.
  JsonElement* place(JsonElement value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    JsonElement* parent = stack_.back();
    if (parent->is_array()) {
      parent->push_back(std::move(value));
      return &parent->back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  bool put(JsonElement value) {
    place(std::move(value));
    return true;
  }

  // Counts the container being opened: with a limit of 128, the 128th nested container opens at
  // stack size 127, and the 129th is refused at stack size 128.
  bool open(JsonElement container) {
    if (stack_.size() >= kMaxNestingDepth) {
      error_ = "JSON nesting is deeper than ";
      error_.append(std::to_string(kMaxNestingDepth)).append(" levels");
      return false;
    }
    stack_.push_back(place(std::move(container)));
    return true;
  }

  // The parser reports balanced start and end events, so the stack is never empty here.
  bool close() {
    stack_.pop_back();
    return true;
  }

  JsonElement root_;
  std::vector<JsonElement*> stack_;
  JsonElement* slot_ = nullptr;
  std::string error_;
};

}  // namespace

const Json& Json::defaults() {
  static const platform::NoDestructor<Json> json;
  return *json;
}

const Json& Json::httpClient() {
  static const platform::NoDestructor<Json> json(Json{.ignoreUnknownKeys = true, .isLenient = true, .coerceInputValues = true, .prettyPrint = true});
  return *json;
}

JsonElement Json::parseToJsonElement(std::string_view text) const {
  TreeBuilder builder;
  bool parsed = false;
  try {
    // Returns false when a handler callback refuses an event; the parser may also throw its own
    // exception, which is rewrapped below.
    parsed = JsonElement::sax_parse(text, &builder);
  } catch (const nlohmann::json::exception& error) {
    throw JsonDecodingException(std::string("Malformed JSON: ") + error.what());
  }
  if (!parsed) {
    // Falls back to a generic message when the parser stopped without any callback recording a
    // reason.
    throw JsonDecodingException(builder.error().empty() ? std::string("Malformed JSON") : builder.error());
  }
  return builder.take();
}

std::string Json::print(const JsonElement& element) const {
  try {
    // An indent of 4 gives multi-line output; with no argument dump writes compact text without
    // spaces. dump throws on text that is not valid UTF-8.
    return prettyPrint ? element.dump(4) : element.dump();
  } catch (const nlohmann::json::exception& error) {
    throw SerializationException(std::string("Cannot write JSON: ") + error.what());
  }
}

}  // namespace vornik::sdk::serialization
