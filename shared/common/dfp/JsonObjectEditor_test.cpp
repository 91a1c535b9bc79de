/*
 * Runs addJsonProperties through table cases: edits with their exact compact output, texts that
 * must throw JsonNotAnObject, texts that must throw JsonSyntaxError, and nesting below and far
 * beyond kMaxJsonDepth.
 */
#include "vornik/shared/common/dfp/JsonObjectEditor.h"

#include <gtest/gtest.h>

namespace vornik::sdk::dfp::detail {
namespace {

TEST(JsonObjectEditorTest, AddsReplacesAndCompacts) {
  // Each row pairs an input and the properties to set with the exact string expected back; the
  // name is streamed into the failure message so a failing row can be told apart.
  const struct {
    const char* name;
    const char* input;
    std::vector<JsonProperty> properties;
    const char* expected;
  } cases[] = {
      {"appends in order", R"({"a":1, "b":"x"})", {{"dfp_telemetry_id", "id"}, {"captcha_token", "tok"}},
       R"({"a":1,"b":"x","dfp_telemetry_id":"id","captcha_token":"tok"})"},
      {"replaces in place", R"({"captcha_token":"old","a":1})", {{"captcha_token", "new"}},
       R"({"captcha_token":"new","a":1})"},
      {"absent value is null", "{}", {{"dfp_telemetry_id", std::nullopt}}, R"({"dfp_telemetry_id":null})"},
      {"pretty input goes out compact", "{\n    \"a\": [1, 2, {\"b\": true}],\n    \"c\": null\n}", {},
       R"({"a":[1,2,{"b":true}],"c":null})"},
      {"numbers keep their text", R"({"a":1.10,"b":1e400,"c":-0,"d":2E-3,"e":12345678901234567890123})", {},
       R"({"a":1.10,"b":1e400,"c":-0,"d":2E-3,"e":12345678901234567890123})"},
      {"duplicate keys keep first position, last value", R"({"a":1,"b":2,"a":3})", {}, R"({"a":3,"b":2})"},
      {"nested duplicates too", R"({"o":{"k":1,"k":2}})", {}, R"({"o":{"k":2}})"},
      {"escaped key matches", R"({"captcha\u005ftoken":"old"})", {{"captcha_token", "new"}},
       R"({"captcha_token":"new"})"},
      {"escapes normalised", R"({"s":"\/\u00e9\n\u0001\"\\"})", {}, "{\"s\":\"/\xC3\xA9\\n\\u0001\\\"\\\\\"}"},
      {"surrogate pair decoded", R"({"s":"\ud83d\ude00"})", {}, "{\"s\":\"\xF0\x9F\x98\x80\"}"},
      {"lone surrogate kept as escape", R"({"s":"a\ud800b"})", {}, R"({"s":"a\ud800b"})"},
      {"value needing escapes", "{}", {{"k", "a\"b\\c\n"}}, R"({"k":"a\"b\\c\n"})"},
  };
  for (const auto& c : cases) {
    // Comparing whole strings checks the member order, the number spelling and the escape form all
    // at once.
    EXPECT_EQ(addJsonProperties(c.input, c.properties), c.expected) << c.name;
  }
}

TEST(JsonObjectEditorTest, RejectsWhatIsNotAnObject) {
  // Each is valid JSON whose top-level value is not an object, one with blanks around it, so a
  // syntax error here would be wrong.
  const char* notObjects[] = {"[1,2]", "\"text\"", "42", "null", " true "};
  for (const char* text : notObjects) {
    EXPECT_THROW(addJsonProperties(text, {}), JsonNotAnObject) << text;
  }
}

TEST(JsonObjectEditorTest, RejectsMalformedJson) {
  // Each entry breaks one strict-JSON rule; a lenient parser accepting any of them fails the test.
  const char* malformed[] = {
      "",                  // empty
      "{",                 // unterminated
      "{a:1}",             // unquoted key
      "{\"a\":1,}",        // trailing comma
      "{\"a\":01}",        // leading zero
      "{\"a\":1.}",        // no digit after the point
      "{\"a\":.5}",        // no digit before the point
      "{\"a\":1}x",        // text after the value
      "{\"a\":tru}",       // bad literal
      "{\"a\":\"\t\"}",    // raw control character
      "{\"a\":\"\\x\"}",   // unknown escape
      "{\"a\":\"\\u12\"}", // short unicode escape
      "// c\n{}",          // comment
      "[1,]",              // not an object and malformed: the syntax error wins
  };
  for (const char* text : malformed) {
    EXPECT_THROW(addJsonProperties(text, {}), JsonSyntaxError) << text;
  }
}

TEST(JsonObjectEditorTest, DeepNestingIsRejectedNotRecursedWithoutBound) {
  // 100000 levels of arrays is far past the limit of 512, so the parser must reject it with a
  // syntax error rather than recurse to that depth.
  std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_THROW(addJsonProperties(deep, {}), JsonSyntaxError);
  // 100 levels is under the limit, and the text is already compact, so it must come back byte for
  // byte.
  std::string fine = "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}";
  EXPECT_EQ(addJsonProperties(fine, {}), fine);
}

}  // namespace
}  // namespace vornik::sdk::dfp::detail
