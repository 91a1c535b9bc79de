/*
 * Tests how applicationContainer() picks its folder from XDG_DATA_HOME, HOME and a testing
 * override. It also tests how the bundle identifier and the info dictionary are read from
 * Info.plist contents in XML and binary form. Each test sets its variables through
 * ScopedEnvironment, which restores them when the test ends, so no test sees another's settings.
 * Two helpers build binary property lists byte by byte: one with a short identifier, one with
 * arrays nested thousands deep.
 */
#include "vornik/platform/foundation/ApplicationContainer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vornik::platform {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string before setenv runs, because setenv may overwrite the
    // storage that getenv's pointer refers to.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ApplicationContainerTest, LivesUnderTheDataHomeNamedAfterTheApplication) {
  const ScopedEnvironment dataHome("XDG_DATA_HOME", "/srv/data");
  const auto container = applicationContainer();
  EXPECT_EQ(container.parent_path(), "/srv/data");
  // Without an Info.plist beside the test binary there is no bundle identifier.
  EXPECT_FALSE(mainBundleIdentifier().has_value());
  // With no bundle identifier, the test expects the container to be named after the test binary.
  EXPECT_EQ(container.filename(), "VornikPlatform_tests");
}

TEST(ApplicationContainerTest, RelativeDataHomeIsIgnored) {
  const ScopedEnvironment dataHome("XDG_DATA_HOME", "relative/data");
  const ScopedEnvironment home("HOME", "/home/someone");
  // A relative XDG_DATA_HOME is expected to be skipped in favour of "$HOME/.local/share".
  EXPECT_EQ(applicationContainer().parent_path(), "/home/someone/.local/share");
}

TEST(ApplicationContainerTest, TestingFolderWinsUntilCleared) {
  const ScopedEnvironment dataHome("XDG_DATA_HOME", "/srv/data");
  setApplicationContainerForTesting("/tmp/container-for-test");
  EXPECT_EQ(applicationContainer(), "/tmp/container-for-test");
  // An empty path clears the override, so the environment decides again.
  setApplicationContainerForTesting({});
  EXPECT_EQ(applicationContainer().parent_path(), "/srv/data");
}

// {"CFBundleIdentifier": <text>} in the binary format; the text is ASCII, shorter than 15 bytes.
std::string binaryInfoPlist(const std::string& identifier) {
  // The key has 15 bytes or more: its length follows as an integer object.
  std::string file = "bplist00\xd1\x01\x02\x5f\x10\x12" "CFBundleIdentifier";
  // The offset of the identifier's string object, which goes into the offset table. For
  // "com.example" it is 8 + 6 + 18 = 32, and the table then starts at 44; single-byte offsets work
  // only while the file stays under 256 bytes.
  const std::size_t value = file.size();
  // The length sits in the marker byte's low four bits, which is why the identifier must be
  // shorter than 15 bytes.
  file += static_cast<char>(0x50 + identifier.size());
  file += identifier;
  const std::size_t table = file.size();
  file += std::string{'\x08', '\x0b', static_cast<char>(value)};
  file += std::string(6, '\0') + "\x01\x01" + std::string(7, '\0') + "\x03" + std::string(8, '\0') +
          std::string(7, '\0') + static_cast<char>(table);
  return file;
}

// {"CFBundleIdentifier": [[[...]]]}: arrays nested `depth` deep, 4-byte references.
std::string deepInfoPlist(std::size_t depth) {
  std::string objects;
  std::vector<std::size_t> offsets;
  auto big32 = [](std::size_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  auto object = [&](const std::string& bytes) {
    // Offsets count from the start of the file, so the 8-byte "bplist00" header is added.
    offsets.push_back(8 + objects.size());
    objects += bytes;
  };
  object("\xd1" + big32(1) + big32(2));
  object("\x5f\x10\x12" "CFBundleIdentifier");
  // Objects 0 and 1 are the dictionary and its key, so array i is object 2 + i and refers to
  // object 3 + i; the innermost array is empty. A depth of 140000 gives 140002 objects, which is
  // why offsets take three bytes and references four.
  for (std::size_t i = 0; i < depth; ++i) object(i + 1 < depth ? std::string("\xa1") + big32(3 + i) : std::string("\xa0"));
  std::string file = "bplist00" + objects;
  const std::size_t table = file.size();
  for (const auto offset : offsets) file += std::string{static_cast<char>(offset >> 16), static_cast<char>(offset >> 8), static_cast<char>(offset)};
  file += std::string(6, '\0') + "\x03\x04";
  auto big64 = [](std::uint64_t v) {
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xff);
    return bytes;
  };
  // The trailer ends with the object count, the index of the top object (0, the dictionary) and
  // the position of the offset table.
  return file + big64(offsets.size()) + big64(0) + big64(table);
}

TEST(ApplicationContainerTest, BundleIdentifierIsReadFromInfoPlistAndChecked) {
  const auto xml = [](const std::string& value) {
    return "<plist><dict><key>CFBundleIdentifier</key>" + value + "</dict></plist>";
  };
  const struct {
    const char* name;
    std::string contents;
    std::optional<std::string> expected;
  } cases[] = {
      {"XML", xml("<string>com.example.app</string>"), "com.example.app"},
      {"binary", binaryInfoPlist("com.example"), "com.example"},
      {"binary with NUL", binaryInfoPlist(std::string("a\0b", 3)), std::nullopt},
      {"not reverse DNS", xml("<string>a/b</string>"), std::nullopt},
      {"parent folder", xml("<string>..</string>"), std::nullopt},
      {"not text", xml("<integer>1</integer>"), std::nullopt},
      {"missing", "<plist><dict/></plist>", std::nullopt},
      {"not a property list", "CFBundleIdentifier=com.example", std::nullopt},
      {"nested 140000 deep", deepInfoPlist(140000), std::nullopt},
  };
  // Each case's name is streamed so that a failure says which input it was; only well-formed,
  // reverse-DNS text is expected back.
  for (const auto& c : cases) EXPECT_EQ(bundleIdentifierFromInfoPlist(c.contents), c.expected) << c.name;
}

TEST(ApplicationContainerTest, InfoDictionaryHoldsTheTopLevelEntries) {
  const auto dictionary = infoDictionaryFromInfoPlist(
      "<plist><dict><key>CFBundleVersion</key><string>42</string>"
      "<key>Build</key><integer>7</integer></dict></plist>");
  ASSERT_TRUE(dictionary.has_value());
  EXPECT_EQ(*dictionary, (PropertyListDictionary{{"Build", std::int64_t{7}}, {"CFBundleVersion", std::string("42")}}));
  // Too large to be an Info.plist, and not a property list.
  EXPECT_FALSE(infoDictionaryFromInfoPlist(std::string((std::size_t{1} << 20) + 1, ' ')).has_value());
  EXPECT_FALSE(infoDictionaryFromInfoPlist("CFBundleVersion=42").has_value());
}

}  // namespace
}  // namespace vornik::platform
