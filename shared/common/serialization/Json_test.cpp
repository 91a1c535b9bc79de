/*
 * Checks the Json presets, parsing and printing, the primitive, byte-array and enum serializers,
 * and ObjectReader and ObjectWriter through a small record, Box. A closed family of Box and an
 * empty Marker is checked as well. Most tests run table-driven cases under SCOPED_TRACE, so a
 * failure names its case. failureOf turns a call into the text of its serialization error, so the
 * tests can compare exact messages, which carry the JSON path of the failing value.
 */
#include "vornik/shared/common/serialization/Json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vornik/shared/common/data/Vertical.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/ClosedFamilySerializer.h"
#include "vornik/shared/common/serialization/ObjectCodec.h"
#include "vornik/shared/common/serialization/SerializationException.h"

namespace vornik::sdk::serialization {
namespace {

// What a call raised: "<none>", the decoding error's message, or "<other>".
template <class F>
std::string failureOf(F&& call) {
  // Runs the call, catching SerializationException first, so a decoding error yields its message
  // and any other exception yields "<other>".
  try {
    call();
  } catch (const SerializationException& error) {
    return error.message().value_or("");
  } catch (...) {
    return "<other>";
  }
  return "<none>";
}

// Turns on leniency alone, so those cases are not affected by the unknown-key or coercion settings
// of the client preset.
const Json kLenient{.isLenient = true};

TEST(JsonTest, PresetsHoldTheirSettings) {
  const Json& defaults = Json::defaults();
  EXPECT_FALSE(defaults.ignoreUnknownKeys);
  EXPECT_FALSE(defaults.isLenient);
  EXPECT_FALSE(defaults.coerceInputValues);
  EXPECT_FALSE(defaults.encodeDefaults);
  EXPECT_TRUE(defaults.explicitNulls);
  EXPECT_FALSE(defaults.prettyPrint);
  EXPECT_EQ(defaults.classDiscriminator, "type");

  const Json& http = Json::httpClient();
  EXPECT_TRUE(http.ignoreUnknownKeys);
  EXPECT_TRUE(http.isLenient);
  EXPECT_TRUE(http.coerceInputValues);
  EXPECT_FALSE(http.encodeDefaults);
  EXPECT_TRUE(http.explicitNulls);
  EXPECT_TRUE(http.prettyPrint);
  EXPECT_EQ(http.classDiscriminator, "type");
}

TEST(JsonTest, MalformedTextFailsWithDecodingError) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"unclosed object", "{"},
      {"missing value", R"({"a":})"},
      {"trailing comma", "[1,]"},
      {"trailing garbage", "{} x"},
      {"single quotes", "{'a':1}"},
      {"unquoted key", "{a:1}"},
      {"comment", "/* c */ {}"},
      {"float overflow", "1e400"},
      {"invalid UTF-8 in string", "\"\xff\""},
      {"bare word", "nul"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is run under both presets, because leniency only relaxes primitive forms and must
    // not let broken syntax through.
    for (const Json* json : {&Json::defaults(), &Json::httpClient()}) {
      EXPECT_THROW(json->parseToJsonElement(c.text), JsonDecodingException);
    }
  }
}

TEST(JsonTest, NestingBeyondTheLimitIsRejected) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // Exactly kMaxNestingDepth nested arrays parse; one more is refused.
  EXPECT_NO_THROW(Json::defaults().parseToJsonElement(nested(kMaxNestingDepth)));
  EXPECT_THROW(Json::defaults().parseToJsonElement(nested(kMaxNestingDepth + 1)), JsonDecodingException);
  // Far deeper, mixing objects and arrays, and unterminated.
  std::string hostile;
  // Each round opens an object and an array, so the 129th container, the object of round 65, hits
  // the limit long before the text runs out; the error must therefore name the nesting and not the
  // unterminated input.
  for (int i = 0; i < 200000; ++i) hostile += R"({"a":[)";
  const std::string message = failureOf([&] { Json::httpClient().parseToJsonElement(hostile); });
  EXPECT_NE(message.find("nesting is deeper than 128 levels"), std::string::npos) << message;
}

TEST(JsonTest, DuplicateKeysKeepTheLastValueAtTheFirstPlace) {
  // The second "a" replaces 1 with an object, and "a" still comes before "b" in the output.
  const auto element = Json::defaults().parseToJsonElement(R"({"a":1,"b":2,"a":{"c":3}})");
  EXPECT_EQ(element.dump(), R"({"a":{"c":3},"b":2})");
}

TEST(JsonTest, PrintsCompactlyOrWithFourSpaceIndent) {
  const auto element = Json::defaults().parseToJsonElement(R"({"a":[1],"b":"x"})");
  EXPECT_EQ(Json::defaults().print(element), R"({"a":[1],"b":"x"})");
  // Pretty printing puts each member and array element on its own line with four spaces per level.
  EXPECT_EQ(Json::httpClient().print(element), "{\n    \"a\": [\n        1\n    ],\n    \"b\": \"x\"\n}");
}

TEST(JsonTest, PrintingInvalidUtf8FailsWithSerializationError) {
  // A lone 0xC3 byte starts a two-byte UTF-8 sequence that never ends, so dump fails and print
  // reports a SerializationException.
  EXPECT_THROW(Json::defaults().encodeToString(StringSerializer::instance(), std::string("\xc3")),
               SerializationException);
}

TEST(PrimitiveSerializerTest, Integers) {
  const struct {
    const char* name;
    const char* text;
    const Json* json;
    std::optional<std::int32_t> expected;  // nothing: decoding fails
  } cases[] = {
      {"zero", "0", &Json::defaults(), 0},
      {"maximum", "2147483647", &Json::defaults(), 2147483647},
      {"minimum", "-2147483648", &Json::defaults(), -2147483647 - 1},
      {"above maximum", "2147483648", &Json::defaults(), std::nullopt},
      {"below minimum", "-2147483649", &Json::defaults(), std::nullopt},
      {"huge unsigned", "18446744073709551615", &Json::defaults(), std::nullopt},
      // A fraction is not an integer, even when it is whole.
      {"float", "1.0", &Json::defaults(), std::nullopt},
      {"quoted when strict", R"("12")", &Json::defaults(), std::nullopt},
      {"quoted when lenient", R"("-12")", &kLenient, -12},
      {"quoted out of range", R"("2147483648")", &kLenient, std::nullopt},
      {"quoted with junk", R"("12x")", &kLenient, std::nullopt},
      {"quoted empty", R"("")", &kLenient, std::nullopt},
      {"quoted plus sign", R"("+1")", &kLenient, std::nullopt},
      {"boolean", "true", &kLenient, std::nullopt},
      {"null", "null", &kLenient, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expected) {
      EXPECT_EQ(c.json->decodeFromString(Int32Serializer::instance(), c.text), *c.expected);
    } else {
      EXPECT_THROW(c.json->decodeFromString(Int32Serializer::instance(), c.text), JsonDecodingException);
    }
  }
  // The 64-bit serializer accepts its exact minimum and refuses one past its maximum.
  EXPECT_EQ(Json::defaults().decodeFromString(Int64Serializer::instance(), "-9223372036854775808"),
            INT64_MIN);
  EXPECT_THROW(Json::defaults().decodeFromString(Int64Serializer::instance(), "9223372036854775808"),
               JsonDecodingException);
}

TEST(PrimitiveSerializerTest, BooleansAndTexts) {
  const struct {
    const char* name;
    const char* text;
    const Json* json;
    std::optional<std::string> expected;  // decoded text, or "true"/"false"; nothing: fails
    bool boolean;                         // decode as boolean instead of text
  } cases[] = {
      {"boolean", "false", &Json::defaults(), "false", true},
      {"quoted boolean when strict", R"("true")", &Json::defaults(), std::nullopt, true},
      {"quoted boolean when lenient", R"("true")", &kLenient, "true", true},
      {"quoted boolean other case", R"("True")", &kLenient, std::nullopt, true},
      {"number as boolean", "1", &kLenient, std::nullopt, true},
      {"text", R"("a\u00e9")", &Json::defaults(), "a\xc3\xa9", false},
      {"number as text when strict", "12", &Json::defaults(), std::nullopt, false},
      {"number as text when lenient", "12", &kLenient, "12", false},
      {"negative as text when lenient", "-3", &kLenient, "-3", false},
      {"boolean as text when lenient", "true", &kLenient, "true", false},
      {"null as text when lenient", "null", &kLenient, std::nullopt, false},
      {"object as text when lenient", "{}", &kLenient, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decode = [&]() -> std::string {
      if (c.boolean) return c.json->decodeFromString(BooleanSerializer::instance(), c.text) ? "true" : "false";
      return c.json->decodeFromString(StringSerializer::instance(), c.text);
    };
    if (c.expected) {
      EXPECT_EQ(decode(), *c.expected);
    } else {
      EXPECT_THROW(decode(), JsonDecodingException);
    }
  }
}

TEST(PrimitiveSerializerTest, ByteArraysAreSignedEightBitNumbers) {
  // Bytes are written as signed values: 0x80 becomes -128 and 0xFF becomes -1, and decoding maps
  // them back.
  const std::vector<std::uint8_t> bytes = {0x00, 0x7F, 0x80, 0xFF};
  const auto& serializer = ByteArraySerializer::instance();
  EXPECT_EQ(Json::defaults().encodeToString(serializer, bytes), "[0,127,-128,-1]");
  EXPECT_EQ(Json::defaults().decodeFromString(serializer, "[0,127,-128,-1]"), bytes);
  EXPECT_EQ(Json::defaults().decodeFromString(serializer, "[]"), std::vector<std::uint8_t>());

  const struct {
    const char* name;
    const char* text;
  } bad[] = {
      {"above 127", "[128]"},
      {"below -128", "[-129]"},
      {"fraction", "[1.5]"},
      {"text element", R"(["1"])"},
      {"null element", "[null]"},
      {"not an array", R"("AAE=")"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(Json::defaults().decodeFromString(serializer, c.text), JsonDecodingException);
  }
  // The path $[2] points at the third array element, the one that is out of range.
  EXPECT_EQ(failureOf([&] { Json::defaults().decodeFromString(serializer, "[1,2,300]"); }),
            "Number 300 does not fit type 'Byte' at path $[2]");
}

TEST(EnumSerializerTest, NamesMatchExactly) {
  const auto& serializer = EnumSerializer<data::Vertical>::instance();
  EXPECT_EQ(serializer.serialName(), "com.vornik.sdk.data.Vertical");
  EXPECT_EQ(Json::defaults().encodeToString(serializer, data::Vertical::B2B), R"("B2B")");
  EXPECT_EQ(Json::defaults().decodeFromString(serializer, R"("CONSUMER")"), data::Vertical::CONSUMER);
  // Names are case-sensitive, so "b2b" does not match B2B.
  EXPECT_EQ(failureOf([&] { Json::defaults().decodeFromString(serializer, R"("b2b")"); }),
            "'b2b' is not among valid 'com.vornik.sdk.data.Vertical' enum values at path $");
  EXPECT_THROW(Json::defaults().decodeFromString(serializer, "1"), JsonDecodingException);
  // Unknown names are what coercion replaces; other types are not.
  EXPECT_TRUE(serializer.coercesToDefault("b2b", Json::defaults()));
  EXPECT_FALSE(serializer.coercesToDefault("B2B", Json::defaults()));
  EXPECT_FALSE(serializer.coercesToDefault(1, Json::defaults()));
  EXPECT_TRUE(serializer.coercesToDefault(1, kLenient));
}

// A small record used to exercise the object codec and closed families on their own.
struct Box {
  std::string name;
  std::int32_t size = 0;
  std::optional<std::string> label;
};

// Box uses each ObjectWriter and ObjectReader mode: name is required, size is optional with
// default 0, and label is nullable with default "none".
class BoxSerializer final : public Serializer<Box> {
 public:
  static constexpr std::array<std::string_view, 3> kKeys = {"name", "size", "label"};
  std::string_view serialName() const override { return "test.Box"; }

  JsonElement encode(const Box& box, const Json& json) const override {
    ObjectWriter out(json);
    out.required("name", StringSerializer::instance(), box.name);
    out.optional("size", Int32Serializer::instance(), box.size, box.size == 0);
    // A label is at its default only when it holds the text "none"; an absent label is not the
    // default, so it is still written.
    out.nullable("label", StringSerializer::instance(), box.label, box.label == "none");
    return std::move(out).finish();
  }

  Box decode(const JsonElement& element, const Json& json) const override {
    ObjectReader in(element, json, serialName(), kKeys);
    auto name = in.required("name", StringSerializer::instance());
    const auto size = in.optional("size", Int32Serializer::instance(), 0);
    auto label = in.nullable<std::string>("label", StringSerializer::instance(), "none");
    in.finish();
    return Box{std::move(*name), size, std::move(label)};
  }
};

TEST(ObjectCodecTest, OptionalKeysAndSettings) {
  const BoxSerializer serializer;
  const struct {
    const char* name;
    Json json;
    Box box;
    const char* expected;
  } cases[] = {
      {"defaults left out", {}, {"a", 0, "none"}, R"({"name":"a"})"},
      {"non-defaults written", {}, {"a", 2, "x"}, R"({"name":"a","size":2,"label":"x"})"},
      {"absent nullable as null", {}, {"a", 0, std::nullopt}, R"({"name":"a","label":null})"},
      {"absent nullable left out", {.explicitNulls = false}, {"a", 0, std::nullopt}, R"({"name":"a"})"},
      {"defaults written", {.encodeDefaults = true}, {"a", 0, "none"}, R"({"name":"a","size":0,"label":"none"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.json.encodeToString(serializer, c.box), c.expected);
  }

  const Json coercing{.coerceInputValues = true};
  // Absent optional and nullable keys take their defaults: size 0 and label "none".
  const Box missing = Json::defaults().decodeFromString(serializer, R"({"name":"a"})");
  EXPECT_EQ(missing.size, 0);
  EXPECT_EQ(missing.label, "none");
  // An explicit null on a nullable key gives nullopt rather than the default.
  EXPECT_EQ(Json::defaults().decodeFromString(serializer, R"({"name":"a","label":null})").label, std::nullopt);
  EXPECT_THROW(Json::defaults().decodeFromString(serializer, R"({"name":"a","size":null})"), JsonDecodingException);
  // With coercion, null on a non-nullable optional key yields its default 0 instead of failing.
  EXPECT_EQ(coercing.decodeFromString(serializer, R"({"name":"a","size":null})").size, 0);
  // Required keys have no default to coerce to.
  EXPECT_THROW(coercing.decodeFromString(serializer, R"({"name":null})"), JsonDecodingException);
}

TEST(ObjectCodecTest, FailuresNameKeysAndPlaces) {
  const BoxSerializer serializer;
  // A list of boxes, so errors inside elements carry an index and a key in their path.
  const ListSerializer<Box> list(serializer);
  const struct {
    const char* name;
    bool asList;  // decode a list of boxes instead of one box
    const char* text;
    const char* expected;
  } cases[] = {
      {"missing required key", false, R"({"size":1})",
       "Field 'name' is required for type with serial name 'test.Box', but it was missing"},
      {"unknown key", false, R"({"name":"a","extra":{}})",
       "Encountered an unknown key 'extra' for type with serial name 'test.Box'; set ignoreUnknownKeys in the Json "
       "settings to skip such keys at path $"},
      {"wrong type inside a list", true, R"([{"name":"a"},{"name":"b","size":"x"}])",
       "Expected an integer of type 'Int', but found string at path $[1].size"},
      {"not an object", true, "[1]",
       "Expected a JSON object for type with serial name 'test.Box', but found number at path $[0]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf([&] {
                if (c.asList) {
                  Json::defaults().decodeFromString(list, c.text);
                } else {
                  Json::defaults().decodeFromString(serializer, c.text);
                }
              }),
              c.expected);
  }
  // Unknown keys pass when ignored.
  EXPECT_EQ(Json::httpClient().decodeFromString(serializer, R"({"name":"a","extra":{}})").name, "a");
}

// Closed family of two cases: a box and a marker without fields.
struct Marker {};

// Declares no keys, so under the default settings any key in a marker object fails as unknown.
class MarkerSerializer final : public Serializer<Marker> {
 public:
  std::string_view serialName() const override { return "test.Marker"; }
  JsonElement encode(const Marker&, const Json&) const override { return JsonElement::object(); }
  Marker decode(const JsonElement& element, const Json& json) const override {
    ObjectReader in(element, json, serialName(), {});
    in.finish();
    return {};
  }
};

TEST(ClosedFamilySerializerTest, TypeTagComesFirstAndSelectsTheCase) {
  const BoxSerializer boxes;
  const MarkerSerializer markers;
  const ClosedFamilySerializer<Box, Marker> family("test.Shape", boxes, markers);
  using Shape = std::variant<Box, Marker>;

  // The tag is written before the record's own keys; label "none" is its default and is left out.
  EXPECT_EQ(Json::defaults().encodeToString(family, Shape(Box{"a", 3, "none"})),
            R"({"type":"test.Box","name":"a","size":3})");
  EXPECT_EQ(Json::defaults().encodeToString(family, Shape(Marker{})), R"({"type":"test.Marker"})");
  // The tag key comes from classDiscriminator, here "kind" instead of "type".
  const Json tagged{.classDiscriminator = "kind"};
  EXPECT_EQ(tagged.encodeToString(family, Shape(Marker{})), R"({"kind":"test.Marker"})");

  // On decoding, the tag is found wherever it stands, here after "name".
  const Shape decoded = Json::defaults().decodeFromString(family, R"({"name":"b","type":"test.Box"})");
  ASSERT_EQ(decoded.index(), 0u);
  EXPECT_EQ(std::get<Box>(decoded).name, "b");
  EXPECT_EQ(Json::defaults().decodeFromString(family, R"({"type":"test.Marker"})").index(), 1u);

  const struct {
    const char* name;
    const char* text;
    const char* expected;
  } bad[] = {
      {"missing tag", R"({"name":"b"})",
       "Class discriminator 'type' was missing for type with serial name 'test.Shape' at path $"},
      {"unknown tag", R"({"type":"test.Circle"})",
       "Type 'test.Circle' is not a member of the closed family with serial name 'test.Shape' at path $.type"},
      {"tag not text", R"({"type":1})", "Class discriminator 'type' must be a JSON string at path $.type"},
      {"not an object", "[]",
       "Expected a JSON object for type with serial name 'test.Shape', but found array at path $"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf([&] { Json::defaults().decodeFromString(family, c.text); }), c.expected);
  }
}

}  // namespace
}  // namespace vornik::sdk::serialization
