/*
 * Tests for PropertyListSerialization::dictionaryWithData, fed hand-built XML and binary property
 * lists. They check which value kinds are kept or left out, which damaged or misleading files are
 * refused, and that nesting is bounded before libplist parses anything. Each test only compares
 * the optional dictionary that comes back with an expected one.
 */
#include "vornik/platform/foundation/PropertyListSerialization.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vornik::platform {
namespace {

std::string xmlDictionary(const std::string& body) {
  // The wrapping root dict counts as one nesting level for xmlNestingWithinBound, and only the
  // body's key tags enter the key-tag count.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// The escaped "&lt;key&gt;" inside the text is not a literal "<key>", so seven key tags match
// seven entries. The INT64 minimum reads negative as signed and its XML prints with a minus, so
// isNegativeInteger keeps it.
TEST(PropertyListSerializationTest, ReadsEveryModelledKind) {
  const auto dictionary = PropertyListSerialization::dictionaryWithData(xmlDictionary(
      "<key>text</key><string>a &lt;key&gt; &amp; b</string>"
      "<key>data</key><data>AAEC/w==</data>"
      "<key>negative</key><integer>-9223372036854775808</integer>"
      "<key>largest</key><integer>9223372036854775807</integer>"
      "<key>real</key><real>-0.25</real>"
      "<key>yes</key><true/>"
      "<key>no</key><false/>"));
  ASSERT_TRUE(dictionary.has_value());
  const PropertyListDictionary expected{
      {"text", std::string("a <key> & b")},
      {"data", Data(std::vector<std::uint8_t>{0, 1, 2, 255})},
      {"negative", std::numeric_limits<std::int64_t>::min()},
      {"largest", std::numeric_limits<std::int64_t>::max()},
      {"real", -0.25},
      {"yes", true},
      {"no", false},
  };
  EXPECT_EQ(*dictionary, expected);
}

// Five key tags (list, nested, inner, beyondSigned, kept) match five entries because countEntries
// also counts the inner dict's entry. 9223372036854775808 reads negative as signed but prints
// unsigned, so plistValue drops it.
TEST(PropertyListSerializationTest, LeavesOutKindsThePlatformDoesNotModel) {
  const auto dictionary = PropertyListSerialization::dictionaryWithData(xmlDictionary(
      "<key>list</key><array><string>x</string></array>"
      "<key>nested</key><dict><key>inner</key><true/></dict>"
      "<key>beyondSigned</key><integer>9223372036854775808</integer>"
      "<key>kept</key><string>k</string>"));
  ASSERT_TRUE(dictionary.has_value());
  EXPECT_EQ(*dictionary, (PropertyListDictionary{{"kept", std::string("k")}}));
}

TEST(PropertyListSerializationTest, ReadsBinaryPropertyLists) {
  // {"t": "hi", "n": -3, "b": true} in the binary format.
  const std::string binary(
      "bplist00\xd3\x01\x03\x05\x02\x04\x06\x51\x74\x52\x68\x69\x51\x6e\x13\xff\xff\xff\xff\xff\xff\xff\xfd"
      "\x51\x62\x09\x08\x0f\x11\x14\x16\x1f\x21\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00"
      "\x07\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x22",
      73);
  const auto dictionary = PropertyListSerialization::dictionaryWithData(binary);
  ASSERT_TRUE(dictionary.has_value());
  EXPECT_EQ(*dictionary, (PropertyListDictionary{{"t", std::string("hi")}, {"n", std::int64_t{-3}}, {"b", true}}));
}

TEST(PropertyListSerializationTest, BinaryTextsKeepTheirNulCharacters) {
  // {"a": "x\0y"} in the binary format.
  const std::string binary(
      "bplist00\xd1\x01\x02\x51\x61\x53\x78\x00\x79\x08\x0b\x0d\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00"
      "\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x11",
      52);
  // The expected text is built with an explicit length of 3 so that its NUL and the byte after it
  // are part of it.
  EXPECT_EQ(PropertyListSerialization::dictionaryWithData(binary),
            (PropertyListDictionary{{"a", std::string("x\0y", 3)}}));
  // XML cannot hold NUL at all.
  EXPECT_EQ(PropertyListSerialization::dictionaryWithData(xmlDictionary(std::string("<key>a</key><string>x\0y</string>", 32))),
            std::nullopt);
}

TEST(PropertyListSerializationTest, RejectsWhatIsNotADictionaryFile) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"plain text", "hello"},
      {"truncated", xmlDictionary("<key>a</key><string>x</string>").substr(0, 70)},
      {"unclosed string", "<plist><dict><key>a</key><string>x</dict></plist>"},
      {"root is an array", "<plist><array><string>x</string></array></plist>"},
      {"root is a text", "<plist><string>x</string></plist>"},
      // libplist drops a key without value and answers a smaller (here empty) tree.
      {"dangling key", xmlDictionary("<key>a</key>")},
      {"dangling key after entries", xmlDictionary("<key>a</key><true/><key>b</key>")},
      // The first of two equal keys would vanish without notice.
      {"repeated key", xmlDictionary("<key>a</key><true/><key>a</key><false/>")},
      {"binary magic only", "bplist00"},
      {"binary truncated", std::string("bplist00\xd3\x01\x03\x05\x02\x04", 14)},
      // {"a": <a refers to itself>}: a cycle.
      {"binary cycle", std::string("bplist00\xd1\x01\x00\x51\x61\x08\x0b\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00"
                                   "\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0d",
                                   47)},
      // {"a": "\xff"} with a byte that is not ASCII in an ASCII text.
      {"binary text not ASCII", std::string("bplist00\xd1\x01\x02\x51\x61\x51\xff\x08\x0b\x0d\x00\x00\x00\x00\x00\x00\x01"
                                            "\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                            "\x00\x00\x00\x00\x00\x0f",
                                            50)},
  };
  // A dangling key gives one key tag against zero entries, and a repeated key gives two against
  // one. Both fail the entry-count check even though libplist itself parses them.
  for (const auto& c : cases) {
    EXPECT_FALSE(PropertyListSerialization::dictionaryWithData(c.bytes).has_value()) << c.name;
  }
}

// Depth counts arrays only; with the root dict, 100 levels make 101 containers and 600 make 601,
// against the bound of 512.
std::string nestedXml(std::size_t depth) {
  std::string xml = "<plist><dict><key>a</key>";
  for (std::size_t i = 0; i < depth; ++i) xml += "<array>";
  for (std::size_t i = 0; i < depth; ++i) xml += "</array>";
  return xml + "</dict></plist>";
}

// {"a": [[[...]]]} in the binary format, with 2-byte offsets and references.
std::string nestedBinary(std::size_t depth) {
  // Each object's offset is 8 plus the bytes before it, because the objects follow the 8-byte
  // magic.
  std::string objects;
  std::vector<std::size_t> offsets;
  auto object = [&](std::string bytes) {
    offsets.push_back(8 + objects.size());
    objects += bytes;
  };
  auto big16 = [](std::size_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; };
  object(std::string("\xd1") + big16(1) + big16(2));  // root dictionary: key object 1, value object 2
  object("\x51" "a");
  // Every level but the last refers to object 3+i, the next level, so 100 levels plus the root
  // dict make 101 containers counted by binaryNestingWithinBound.
  for (std::size_t i = 0; i < depth; ++i) object(i + 1 < depth ? std::string("\xa1") + big16(3 + i) : std::string("\xa0"));
  std::string file = "bplist00" + objects;
  const std::size_t table = file.size();
  for (const auto offset : offsets) file += big16(offset);
  // The first of the two 2s falls at trailer byte 6, which binaryNestingWithinBound reads as the
  // offset size.
  file += std::string(6, '\0') + "\x02\x02";
  auto big64 = [](std::uint64_t v) {
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xff);
    return bytes;
  };
  // The object count lands at trailer byte 8 and the table start at byte 24, where
  // binaryNestingWithinBound reads them; the table must lie between the header and the trailer.
  return file + big64(offsets.size()) + big64(0) + big64(table);
}

// libplist recurses once per level and overflows the stack on deep files.
TEST(PropertyListSerializationTest, DeeplyNestedFilesAreRefusedBeforeParsing) {
  const struct {
    const char* name;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"XML, 100 levels", nestedXml(100), true},
      {"XML, 600 levels", nestedXml(600), false},
      {"XML, 200000 levels", nestedXml(200000), false},
      {"binary, 100 levels", nestedBinary(100), true},
      {"binary, 600 levels", nestedBinary(600), false},
      {"binary, 30000 levels", nestedBinary(30000), false},
  };
  for (const auto& c : cases) {
    const auto dictionary = PropertyListSerialization::dictionaryWithData(c.bytes);
    EXPECT_EQ(dictionary.has_value(), c.accepted) << c.name;
    if (dictionary) {
      // The only entry holds an array, so one key tag matches one entry and the answer is an empty
      // dictionary.
      EXPECT_TRUE(dictionary->empty()) << c.name;  // arrays are left out
    }
  }
}

TEST(PropertyListSerializationTest, AcceptsAnEmptyDictionary) {
  // A self-closed dict does not raise the nesting depth, and zero key tags match zero entries.
  EXPECT_EQ(PropertyListSerialization::dictionaryWithData("<plist><dict/></plist>"), PropertyListDictionary{});
}

}  // namespace
}  // namespace vornik::platform
