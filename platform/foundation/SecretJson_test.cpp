#include "vornik/platform/foundation/SecretJson.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform {
namespace {

using Kind = SecretJsonValue::Kind;

constexpr std::string_view kKeys[] = {"key", "other"};

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::optional<SecretJsonValue>> read(std::string_view text, std::size_t maxDepth = SIZE_MAX) {
  return readSecretJsonMembers(bytesOf(text), kKeys, maxDepth);
}

// What nlohmann::json makes of the text: an object, or nothing.
std::optional<nlohmann::json> parsedObject(std::string_view text) {
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

TEST(SecretJsonTest, ReadsTheMembersAsNlohmannJsonReadsThem) {
  const struct {
    const char* name;
    std::string text;
    Kind kind;
    std::string value;
  } cases[] = {
      {/*name=*/"plain", /*text=*/R"({"key":"v"})", /*kind=*/Kind::String, /*value=*/"v"},
      {"whitespace everywhere", " \t\r\n{ \"key\" :\n\"v\" , \"x\" : 1 }\r\n", Kind::String, "v"},
      {"after other members with the key inside them", R"({"a":{"key":"no","b":[1,{"key":2}]},"key":"v"})",
       Kind::String, "v"},
      {"escapes", R"({"key":"a\/b\\\"\b\f\n\r\t"})", Kind::String, "a/b\\\"\b\f\n\r\t"},
      {"unicode escapes and a surrogate pair", R"({"key":"\u00e9\u20AC\ud83d\ude00\u0000"})", Kind::String,
       std::string("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\0", 10)},
      {"UTF-8 as it is", "{\"key\":\"caf\xC3\xA9 \xF4\x8F\xBF\xBF\"}", Kind::String, "caf\xC3\xA9 \xF4\x8F\xBF\xBF"},
      {"a member name with escapes", R"({"k\u0065y":"v"})", Kind::String, "v"},
      {"the last of a repeated key", R"({"key":"first","other":1,"key":"last"})", Kind::String, "last"},
      {"a byte-order mark", "\xEF\xBB\xBF{\"key\":\"v\"}", Kind::String, "v"},
      {"a NUL byte ends the text", std::string("{\"key\":\"v\"} \0{garbage", 21), Kind::String, "v"},
      {"an integer", R"({"key":12})", Kind::Number, "12"},
      {"negative zero", R"({"key":-0})", Kind::Number, "0"},
      {"the smallest 64-bit integer", R"({"key":-9223372036854775808})", Kind::Number, "-9223372036854775808"},
      {"the largest unsigned 64-bit integer", R"({"key":18446744073709551615})", Kind::Number,
       "18446744073709551615"},
      {"an integer beyond 64 bits", R"({"key":18446744073709551616})", Kind::Number, "1.8446744073709552e+19"},
      {"a fraction", R"({"key":1.50})", Kind::Number, "1.5"},
      {"an exponent", R"({"key":1E+2})", Kind::Number, "100.0"},
      {"an underflow reads as zero", R"({"key":-1e-400})", Kind::Number, "-0.0"},
      {"a boolean", R"({"key":false})", Kind::Boolean, "false"},
      {"null", R"({"key":null})", Kind::Null, ""},
      {"an object", R"({"key":{"a":[]}})", Kind::Object, ""},
      {"an array", R"({"key":[1,"two",{}]})", Kind::Array, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto values = read(c.text);
    ASSERT_TRUE(values[0].has_value());
    EXPECT_EQ(values[0]->kind, c.kind);
    EXPECT_EQ(std::string(values[0]->text.begin(), values[0]->text.end()), c.value);
    // The table states what nlohmann::json reads.
    const auto parsed = parsedObject(c.text);
    ASSERT_TRUE(parsed.has_value());
    const auto& member = parsed->at("key");
    EXPECT_EQ(c.kind == Kind::String ? member.get<std::string>() : c.value.empty() ? "" : member.dump(), c.value);
  }
  EXPECT_FALSE(read(R"({"a":"key"})")[0].has_value());
  EXPECT_FALSE(read("{}")[0].has_value());
  const auto both = read(R"({"other":true,"key":"v"})");
  EXPECT_EQ(both[0]->kind, Kind::String);
  EXPECT_EQ(both[1]->kind, Kind::Boolean);
}

TEST(SecretJsonTest, RefusesWhatNlohmannJsonRefusesAndAnythingButAnObject) {
  const std::string refused[] = {
      "",                                     // empty
      " \n",                                  // only blanks
      "[1]",                                  // an array
      R"("key")",                             // a string
      "{",                                    // cut short
      R"({"key":"v")",                        // no closing brace
      R"({"key":"v",})",                      // a trailing comma
      R"({"key" "v"})",                       // no colon
      R"({key:"v"})",                         // an unquoted name
      R"({"key":'v'})",                       // single quotes
      "{\"key\":\"a\nb\"}",                   // a raw line break in a string
      R"({"key":"\x41"})",                    // an escape JSON lacks
      R"({"key":"\u12"})",                    // a short \u escape
      R"({"key":"\ud800"})",                  // a high surrogate alone
      R"({"key":"\ud800\u0041"})",            // a high surrogate before another character
      R"({"key":"\udc00"})",                  // a low surrogate alone
      "{\"key\":\"\xC0\xAF\"}",               // an overlong form
      "{\"key\":\"\xED\xA0\x80\"}",           // a surrogate in UTF-8
      "{\"key\":\"\xF4\x90\x80\x80\"}",       // above U+10FFFF
      "{\"key\":\"caf\xC3\"}",                // a sequence cut short
      "{\"key\":\"\xFF\"}",                   // no UTF-8 byte at all
      R"({"key":01})",                        // a leading zero
      R"({"key":1.})",                        // no digit after the point
      R"({"key":.5})",                        // no digit before it
      R"({"key":+1})",                        // a plus sign
      R"({"key":1e})",                        // an exponent without digits
      R"({"key":-})",                         // a sign alone
      R"({"key":1e400})",                     // a number beyond a double
      R"({"other":[2e999]})",                 // the same in a member that is not read
      "{\"a\":" + std::string(400, '9') + "}",  // an integer beyond a double
      R"({"key":tru})",                       // a literal cut short
      R"({"key":nulls})",                     // a literal with more after it
      R"({} {})",                             // a second value
      R"({}x)",                               // text after the object
      "\xEF\xBB{}",                           // a byte-order mark cut short
      " \xEF\xBB\xBF{}",                      // a byte-order mark after a blank
      R"({"key":"v"/*c*/})",                  // a comment
      std::string("{\"key\":\"v\"\0}", 12),   // a NUL byte ends the text inside the object
      std::string("{\"key\":\"v\0\"}", 12),   // a NUL byte in a string
      R"({"a":[1,]})",                        // a trailing comma in an array
      R"({"a":[1 2]})",                       // no comma between elements
      R"({"a":{"b" 1}})",                     // no colon in a nested object
      R"({"a":[}})",                          // a closing brace for an array
  };
  for (const auto& text : refused) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_THROW(read(text), InvalidArgumentException);
    EXPECT_FALSE(parsedObject(text).has_value());
  }
}

TEST(SecretJsonTest, TheErrorNamesTheOffsetAndNoCharacterOfTheText) {
  try {
    read(R"({"key":"secret-value","other":secret})");
    ADD_FAILURE() << "read";
  } catch (const InvalidArgumentException& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("byte 30"), std::string::npos) << message;
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
  }
}

TEST(SecretJsonTest, NestingUpToTheLimit) {
  // The object and depth - 1 arrays inside one another.
  const auto nested = [](std::size_t depth) {
    return "{\"other\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + ",\"key\":[]}";
  };
  for (const std::size_t depth : {2u, 3u, 128u, 129u}) {
    SCOPED_TRACE(depth);
    EXPECT_EQ(read(nested(depth), depth)[0]->kind, Kind::Array);
    EXPECT_THROW(read(nested(depth), depth - 1), InvalidArgumentException);
  }
  EXPECT_THROW(read(R"({"key":[]})", 1), InvalidArgumentException);
  EXPECT_THROW(read("{}", 0), InvalidArgumentException);
}

}  // namespace
}  // namespace vornik::platform
