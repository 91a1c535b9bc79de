/*
 * Tests UserDefaults, which keeps each named suite as a property-list dictionary in a ".plist"
 * file under Library/Preferences of a temporary application container, and layers that suite over
 * registered defaults and the global preferences file. Each test builds a fresh container through
 * the fixture, drives suites with `withSuiteName` or `readOnlyWithSuiteName`, then checks both the
 * in-memory answers and the file itself, parsed back with PropertyListSerialization or with
 * Python's plistlib. Forked children cover cross-process sharing, killed writers, descriptor
 * exhaustion, per-thread locales and reads that could block, so a crash or hang there cannot take
 * the test program down. Damaged, oversized or non-regular files are planted with raw bytes to
 * check that they are moved aside, skipped or left untouched.
 */
#include "vornik/platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "vornik/platform/foundation/FileResources.h"
#include "vornik/platform/foundation/PropertyListSerialization.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::platform {
namespace {

namespace fs = std::filesystem;

// Returns the whole file as raw bytes. A file that cannot be opened yields an empty string,
// because the iterator range over a failed stream is empty.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes the parent folders first, so a test can plant a file before any suite has created
// Library/Preferences. The bytes are written verbatim and replace any earlier content.
void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs `body` in a child process and waits for it; the child's exit status is returned.
template <typename Body>
int inChildProcess(Body&& body) {
  // The child leaves through `_exit`, so it skips the exit handlers and test teardown it inherited
  // from the parent. A body that calls `_exit` itself reports its own code instead of 0.
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  // This is the raw `waitpid` status. Callers decode it with WIFEXITED, WEXITSTATUS and WTERMSIG.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Each test gets its own temporary container, so suite files, lock files and moved-aside files
// never carry over between tests.
class UserDefaultsTest : public ::testing::Test {
 protected:

  fs::path preferences() const { return container_.path() / "Library" / "Preferences"; }
  fs::path suiteFile(const std::string& name) const { return preferences() / (name + ".plist"); }
  // The file is parsed directly rather than read through a suite object, so comparisons check what
  // is actually stored on disk, not a cached view.
  std::optional<PropertyListDictionary> fileContents(const std::string& name) const {
    return PropertyListSerialization::dictionaryWithData(readFile(suiteFile(name)));
  }

  testing::TemporaryApplicationContainer container_;
};

// The values sit at the edges: markup characters in both a text and a key, empty text and data,
// both int64 bounds, the smallest subnormal double, and both booleans.
TEST_F(UserDefaultsTest, TypedValuesReachTheFileAndComeBack) {
  const PropertyListDictionary values{
      {"text", std::string("h\xc3\xa9llo <key>x</key> & ]]>")},
      {"emptyText", std::string()},
      {"data", Data(std::vector<std::uint8_t>{0, 1, 0x80, 0xff})},
      {"emptyData", Data()},
      {"smallest", std::numeric_limits<std::int64_t>::min()},
      {"largest", std::numeric_limits<std::int64_t>::max()},
      {"real", 1.5},
      {"tinyReal", 5e-324},
      {"yes", true},
      {"no", false},
      {"a <key> & </key> key", std::string("k")},
  };
  // A valid name must yield an object; without this check the loops below would dereference null.
  const auto defaults = UserDefaults::withSuiteName("Typed");
  ASSERT_NE(defaults, nullptr);
  for (const auto& [key, value] : values) defaults->setObject(value, key);

  for (const auto& [key, value] : values) EXPECT_EQ(defaults->objectForKey(key), value) << key;
  // A second check through the file proves that every value reached disk unchanged, not only the
  // in-memory view.
  EXPECT_EQ(fileContents("Typed"), values);
}

// Numbers and booleans come back in text form (true as "1", false as "0"), while data yields
// nothing.
TEST_F(UserDefaultsTest, StringForKeyAnswersTextAndTheTextFormOfNumbers) {
  const struct {
    const char* key;
    PropertyListValue stored;
    std::optional<std::string> expected;
  } cases[] = {
      {"text", std::string("abc"), "abc"},
      {"integer", std::int64_t{42}, "42"},
      {"negative", std::int64_t{-7}, "-7"},
      {"real", 0.1, "0.1"},
      {"true", true, "1"},
      {"false", false, "0"},
      {"data", Data(std::vector<std::uint8_t>{'a'}), std::nullopt},
  };
  const auto defaults = UserDefaults::withSuiteName("Strings");
  for (const auto& c : cases) defaults->setObject(c.stored, c.key);
  for (const auto& c : cases) EXPECT_EQ(defaults->stringForKey(c.key), c.expected) << c.key;
  // An absent key answers nullopt, not an empty string.
  EXPECT_EQ(defaults->stringForKey("never written"), std::nullopt);
  // `dataForKey` converts nothing: only a stored Data value is answered, and text gives nullopt.
  EXPECT_EQ(defaults->dataForKey("data"), Data(std::vector<std::uint8_t>{'a'}));
  EXPECT_EQ(defaults->dataForKey("text"), std::nullopt);
}

// Two objects for one name see each other's changes immediately; an object for another name stays
// independent.
TEST_F(UserDefaultsTest, ObjectsOfOneSuiteShareOneView) {
  const auto first = UserDefaults::withSuiteName("Shared");
  const auto second = UserDefaults::withSuiteName("Shared");
  const auto other = UserDefaults::withSuiteName("Other");
  first->setObject(std::string("v"), "k");
  EXPECT_EQ(second->stringForKey("k"), "v");
  EXPECT_EQ(other->stringForKey("k"), std::nullopt);
  second->removeObjectForKey("k");
  EXPECT_EQ(first->objectForKey("k"), std::nullopt);
  // Removing the last key leaves a file that holds an empty dictionary, not a missing file.
  EXPECT_EQ(fileContents("Shared"), PropertyListDictionary{});
}

// The refused cases are the global domain, path separators, parent references, a leading dot and
// an embedded NUL, the last built with an explicit length so the NUL stays in the string.
TEST_F(UserDefaultsTest, RefusesNamesThatAreNotSuites) {
  const struct {
    const char* why;
    std::string name;
  } cases[] = {
      {"empty", ""},
      {"global domain", "NSGlobalDomain"},
      {"leaves the folder", "../escape"},
      {"holds a slash", "a/b"},
      {"hidden file, such as the global domain's", ".GlobalPreferences"},
      {"parent folder", ".."},
      {"holds NUL", std::string("a\0b", 3)},
  };
  // A refused name returns null rather than throwing.
  for (const auto& c : cases) EXPECT_EQ(UserDefaults::withSuiteName(c.name), nullptr) << c.why;
  // Dots inside a name are accepted, so the dotted cases above are refused for more than merely
  // containing a dot.
  EXPECT_NE(UserDefaults::withSuiteName("group.com.example.app"), nullptr);
}

// Explicit lengths keep embedded NULs in keys and values, and the control characters must survive
// both the in-memory view and the file.
TEST_F(UserDefaultsTest, NulAndControlCharactersRoundTrip) {
  const PropertyListDictionary values{
      {std::string("a\0b", 3), std::string("x\0y", 3)},
      {"controls", std::string("\x01\x08\x0b\x1f\x7f\t\r\n", 8)},
      {std::string("\x1b[key", 5), std::string("\0", 1)},
      {"astral", std::string("\xf0\x9f\x94\x91 \xc3\xa9\0")},
  };
  const auto defaults = UserDefaults::withSuiteName("Controls");
  for (const auto& [key, value] : values) defaults->setObject(value, key);
  for (const auto& [key, value] : values) EXPECT_EQ(defaults->objectForKey(key), value);
  EXPECT_EQ(fileContents("Controls"), values);
}

// A bad sequence is refused whether it appears in the value or in the key.
TEST_F(UserDefaultsTest, TextThatIsNotUtf8IsRefusedWithoutTouchingTheSuite) {
  const auto defaults = UserDefaults::withSuiteName("Utf8");
  defaults->setObject(std::string("kept"), "a");
  for (const std::string bad : {"\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf"}) {
    EXPECT_THROW(defaults->setObject(bad, "a"), InvalidArgumentException);
    EXPECT_THROW(defaults->setObject(std::string("x"), bad), InvalidArgumentException);
  }
  // The file still holds only the first write, so a refused change writes nothing at all.
  EXPECT_EQ(fileContents("Utf8"), (PropertyListDictionary{{"a", std::string("kept")}}));
}

// A standard reader (Python's plistlib) reads every kind of value the suite writes.
TEST_F(UserDefaultsTest, StandardReaderReadsTheFile) {
  // The test is skipped rather than failed where python3 is missing.
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  // The integers exercise each width a binary plist uses: 200 fits in one byte, 60000 in two,
  // 4000000000 in four, and -1 needs eight.
  const PropertyListDictionary values{
      {"text", std::string("h\xc3\xa9llo \xf0\x9f\x94\x91")},
      {"controls", std::string("\0\x01\x1f\x7f<&>", 7)},
      {"emptyText", std::string()},
      {std::string("key\0with NUL", 12), std::string("v")},
      {"data", Data(std::vector<std::uint8_t>{0, 1, 0x80, 0xff})},
      {"emptyData", Data()},
      {"smallest", std::numeric_limits<std::int64_t>::min()},
      {"largest", std::numeric_limits<std::int64_t>::max()},
      {"byte", std::int64_t{200}},
      {"word", std::int64_t{60000}},
      {"long", std::int64_t{4000000000}},
      {"minusOne", std::int64_t{-1}},
      {"real", 1.5},
      {"tinyReal", 5e-324},
      {"yes", true},
      {"no", false},
  };
  // Together with the 300 padding entries there are well over 255 objects, and the 30000 bytes of
  // padding strings push offsets past 255.
  const auto defaults = UserDefaults::withSuiteName("Standard");
  for (const auto& [key, value] : values) defaults->setObject(value, key);
  // Many entries, so that references and offsets take more than one byte.
  for (int i = 0; i < 300; ++i) defaults->setObject(std::string(100, 'p'), "pad" + std::to_string(i));

  // JSON has no bytes type, so Python turns each bytes value into {"data": hex}; every other value
  // maps directly.
  const std::string script =
      "import json, plistlib, sys\n"
      "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
      "print(json.dumps({k: {'data': v.hex()} if isinstance(v, bytes) else v for k, v in d.items()}))\n";
  // The script is wrapped in double quotes because its own string literals use single quotes; the
  // path is wrapped in single quotes.
  const std::string command = "python3 -c \"" + script + "\" '" + suiteFile("Standard").string() + "'";
  const auto [status, output] = testing::runCommand(command);
  ASSERT_EQ(status, 0) << output;
  const auto read = nlohmann::json::parse(output);
  // Each entry becomes one JSON key, so the count must be the test values plus the 300 pads. This
  // also shows that the key holding a NUL stayed distinct.
  ASSERT_EQ(read.size(), values.size() + 300);
  for (const auto& [key, value] : values) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(read.contains(key));
    const auto& got = read.at(key);
    // Only the branch matching the value's variant alternative runs, so each kind is compared in
    // its own JSON form.
    if (const auto* text = std::get_if<std::string>(&value)) { EXPECT_EQ(got, *text); }
    if (const auto* data = std::get_if<Data>(&value)) {
      std::string hex;
      // This builds lowercase hex to match Python's `bytes.hex()`; for example 0x80 gives "80" and
      // 0xff gives "ff".
      for (const auto byte : data->vector()) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
      EXPECT_EQ(got.at("data"), hex);
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) { EXPECT_EQ(got.get<std::int64_t>(), *integer); }
    // Exact equality is possible because Python writes the shortest repr of a float and the JSON
    // parser reads it back exactly, so 5e-324 survives.
    if (const auto* real = std::get_if<double>(&value)) { EXPECT_EQ(got.get<double>(), *real); }
    if (const auto* flag = std::get_if<bool>(&value)) { EXPECT_EQ(got, *flag); }
  }
}

// XML files left by earlier writers are read, and the next change rewrites them in binary.
TEST_F(UserDefaultsTest, XmlFileIsReadAndRewrittenAsBinary) {
  // The XML file is planted before the suite is opened, so the first read meets a format the suite
  // does not write itself.
  writeFile(suiteFile("Older"), "<plist><dict><key>k</key><string>from XML</string></dict></plist>");
  const auto defaults = UserDefaults::withSuiteName("Older");
  EXPECT_EQ(defaults->stringForKey("k"), "from XML");
  defaults->setObject(std::string("binary"), "next");
  // The first change rewrites the whole file in binary, which begins with "bplist00".
  EXPECT_TRUE(readFile(suiteFile("Older")).starts_with("bplist00"));
  // The key from the XML file is kept through the rewrite.
  EXPECT_EQ(fileContents("Older"),
            (PropertyListDictionary{{"k", std::string("from XML")}, {"next", std::string("binary")}}));
}

// This RAII guard caps files at 2048 bytes and resets the cap with 0 on every exit path, so later
// tests in the process do not inherit it.
TEST_F(UserDefaultsTest, WriteBeyondTheSizeLimitChangesNothing) {
  struct Limit {
    Limit() { UserDefaults::setMaximumFileSizeForTesting(2048); }
    ~Limit() { UserDefaults::setMaximumFileSizeForTesting(0); }
  } limit;
  const auto defaults = UserDefaults::withSuiteName("Limited");
  defaults->setObject(std::string("small"), "a");
  const std::string before = readFile(suiteFile("Limited"));
  // A 3000-byte value would push the file over 2048 bytes, so the write is refused.
  defaults->setObject(std::string(3000, 'x'), "b");
  // Replacing an existing key with oversized data is refused as well, and the old value stays.
  defaults->setObject(Data(std::vector<std::uint8_t>(3000)), "a");
  // The file is byte-identical to the one saved before the refused writes.
  EXPECT_EQ(readFile(suiteFile("Limited")), before);
  EXPECT_EQ(defaults->objectForKey("b"), std::nullopt);
  EXPECT_EQ(defaults->stringForKey("a"), "small");
  // A file over the limit, written by someone else, is not read (and not moved aside).
  writeFile(suiteFile("Large"), "<plist><dict><key>k</key><string>" + std::string(3000, 'y') + "</string></dict></plist>");
  // An oversized file reads as empty. Unlike an unparseable file, it stays in place.
  EXPECT_EQ(UserDefaults::withSuiteName("Large")->objectForKey("k"), std::nullopt);
  EXPECT_TRUE(fs::exists(suiteFile("Large")));
}

// Three layers are set up: the hidden global preferences file, registered defaults, and the
// suite's own file.
TEST_F(UserDefaultsTest, DictionaryRepresentationLayersRegistrationGlobalAndSuite) {
  writeFile(preferences() / ".GlobalPreferences.plist",
            "<plist><dict><key>drg.global</key><string>g</string>"
            "<key>drg.overridden</key><string>from global</string></dict></plist>");
  // `registerDefaults` is called on the class rather than on a suite object; the "drg." prefix
  // keeps these keys apart from other tests' keys.
  UserDefaults::registerDefaults({{"drg.registered", std::int64_t{1}}, {"drg.overridden", std::string("from registration")}});
  const auto defaults = UserDefaults::withSuiteName("Layers");
  defaults->setObject(std::string("s"), "drg.suite");

  const auto all = defaults->dictionaryRepresentation();
  EXPECT_EQ(all.at("drg.global"), PropertyListValue(std::string("g")));
  EXPECT_EQ(all.at("drg.registered"), PropertyListValue(std::int64_t{1}));
  // For the same key, the global file wins over registration.
  EXPECT_EQ(all.at("drg.overridden"), PropertyListValue(std::string("from global")));
  EXPECT_EQ(all.at("drg.suite"), PropertyListValue(std::string("s")));

  // Removing through the suite leaves the other domains as they are.
  for (const auto& [key, value] : all) defaults->removeObjectForKey(key);
  EXPECT_EQ(defaults->stringForKey("drg.global"), "g");
  // The registered integer 1 is answered in text form as "1", which also shows the registration
  // layer survived the removal.
  EXPECT_EQ(defaults->stringForKey("drg.registered"), "1");
  EXPECT_EQ(defaults->stringForKey("drg.suite"), std::nullopt);
  EXPECT_EQ(fileContents("Layers"), PropertyListDictionary{});
}

// The suite's own object and the standard object act on the same domain.
TEST_F(UserDefaultsTest, RemovedPersistentDomainLeavesNoFileAndCanBeWrittenAgain) {
  const auto defaults = UserDefaults::withSuiteName("Removable");
  defaults->setObject(std::string("v"), "k");
  ASSERT_TRUE(fs::exists(suiteFile("Removable")));

  // Calling this on the standard object deletes the named suite's file, and the existing suite
  // object sees the domain as empty.
  UserDefaults::standardUserDefaults()->removePersistentDomainForName("Removable");
  EXPECT_FALSE(fs::exists(suiteFile("Removable")));
  EXPECT_EQ(defaults->objectForKey("k"), std::nullopt);

  // A later write recreates the file from scratch.
  defaults->setObject(std::string("again"), "k");
  EXPECT_EQ(fileContents("Removable"), (PropertyListDictionary{{"k", std::string("again")}}));
}

// The parent reads before forking, so the later checks prove its object re-reads after another
// process commits instead of keeping its earlier view.
TEST_F(UserDefaultsTest, AProcessSeesAnotherProcessesCommittedWrites) {
  const auto defaults = UserDefaults::withSuiteName("Processes");
  defaults->setObject(std::string("before"), "k");
  ASSERT_EQ(defaults->stringForKey("k"), "before");

  // The child uses fresh objects of its own, each writing one key.
  const int status = inChildProcess([] {
    UserDefaults::withSuiteName("Processes")->setObject(std::string("after"), "k");
    UserDefaults::withSuiteName("Processes")->setObject(std::string("child"), "fromChild");
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(defaults->stringForKey("k"), "after");
  EXPECT_EQ(defaults->stringForKey("fromChild"), "child");
}

// Four processes write 15 keys each at the same time into one suite.
TEST_F(UserDefaultsTest, WritersInSeveralProcessesLoseNoChange) {
  constexpr int kProcesses = 4;
  constexpr int kKeysEach = 15;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const auto defaults = UserDefaults::withSuiteName("Contended");
      for (int i = 0; i < kKeysEach; ++i) {
        defaults->setObject(std::int64_t{i}, "p" + std::to_string(p) + "." + std::to_string(i));
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Every child must exit normally with 0, or the counts below mean nothing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto contents = fileContents("Contended");
  ASSERT_TRUE(contents.has_value());
  // All 60 keys must be present, so no writer replaced the file with a stale copy that lacked
  // another process's keys.
  EXPECT_EQ(contents->size(), static_cast<std::size_t>(kProcesses * kKeysEach));
  // "p3.14" is the last key written by the last process.
  EXPECT_EQ(UserDefaults::withSuiteName("Contended")->dictionaryRepresentation().count("p3.14"), 1u);
}

// Entries of kinds the platform does not model are not answered, but a rewrite keeps them.
TEST_F(UserDefaultsTest, WritesKeepEntriesOfOtherKinds) {
  // The planted file holds an array containing a date, a nested dictionary, and an integer above
  // the int64 maximum.
  writeFile(suiteFile("Foreign"),
            "<plist><dict><key>list</key><array><string>x</string><date>2001-01-02T00:00:00Z</date></array>"
            "<key>nested</key><dict><key>inner</key><real>0.5</real></dict>"
            "<key>big</key><integer>18446744073709551615</integer></dict></plist>");
  const auto defaults = UserDefaults::withSuiteName("Foreign");
  // These kinds are not answered through the suite.
  EXPECT_EQ(defaults->objectForKey("list"), std::nullopt);
  EXPECT_EQ(defaults->objectForKey("big"), std::nullopt);
  defaults->setObject(std::string("v"), "mine");
  // PropertyListSerialization also drops those kinds, so only "mine" shows here; Python checks
  // below that the other entries were kept.
  EXPECT_EQ(fileContents("Foreign"), (PropertyListDictionary{{"mine", std::string("v")}}));
  // The in-process checks above still run without python3; only the check that the other entries
  // survived is skipped.
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string command =
      "python3 -c \"import plistlib, sys; d = plistlib.load(open(sys.argv[1], 'rb')); "
      "print(d['list'][0], d['list'][1].isoformat(), d['nested']['inner'], d['big'], d['mine'])\" '" +
      suiteFile("Foreign").string() + "'";
  const auto [status, output] = testing::runCommand(command);
  ASSERT_EQ(status, 0) << output;
  // Python prints the date without a zone suffix, then the nested real, the full 64-bit unsigned
  // value, and the new entry.
  EXPECT_EQ(output, "x 2001-01-02T00:00:00 0.5 18446744073709551615 v\n");
}

// Each case is unreadable in a different way: empty, the wrong format, truncated, a root that is
// not a dictionary, or a key with no value.
TEST_F(UserDefaultsTest, UnparseableFileIsMovedAsideAndTheSuiteStartsEmpty) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"not a property list", "{\"k\": \"v\"}"},
      {"truncated by a crash", "<?xml version=\"1.0\"?><plist><dict><key>k</key><string>v"},
      {"root is not a dictionary", "<plist><array/></plist>"},
      {"key without value", "<plist><dict><key>k</key></dict></plist>"},
  };
  int suite = 0;
  for (const auto& c : cases) {
    // Each case gets its own suite name ("Broken0", "Broken1", …), so moved-aside files do not
    // collide.
    const std::string name = "Broken" + std::to_string(suite++);
    writeFile(suiteFile(name), c.bytes);
    const auto defaults = UserDefaults::withSuiteName(name);
    EXPECT_EQ(defaults->objectForKey("k"), std::nullopt) << c.name;
    // The damaged bytes are kept verbatim beside the suite file, under the suffix ".unreadable".
    EXPECT_EQ(readFile(preferences() / (name + ".plist.unreadable")), c.bytes) << c.name;
    defaults->setObject(std::string("fresh"), "k");
    // After the failed read, the next write produces a valid file holding only the new key.
    EXPECT_EQ(fileContents(name), (PropertyListDictionary{{"k", std::string("fresh")}})) << c.name;
  }
}

TEST_F(UserDefaultsTest, AMovedAsideFileIsNeverOverwritten) {
  // The object exists before the file is planted, so the damage is found when reading, not when
  // opening.
  const auto defaults = UserDefaults::withSuiteName("TwiceBroken");
  writeFile(suiteFile("TwiceBroken"), "first");
  // This read is what moves "first" aside.
  EXPECT_EQ(defaults->dictionaryRepresentation().count("k"), 0u);
  writeFile(suiteFile("TwiceBroken"), "second");
  EXPECT_EQ(defaults->objectForKey("k"), std::nullopt);
  EXPECT_EQ(readFile(preferences() / "TwiceBroken.plist.unreadable"), "first");
  // A second damaged file gets the suffix "-1" instead of replacing the first one kept aside.
  EXPECT_EQ(readFile(preferences() / "TwiceBroken.plist.unreadable-1"), "second");
}

// A read-only view reads what it can and changes nothing, whatever the files hold; the suite's own
// writers still recover a damaged file afterwards.
TEST_F(UserDefaultsTest, AReadOnlyViewLeavesEveryFileAsItIs) {
  // Read-only views refuse the same names as writers do.
  EXPECT_EQ(UserDefaults::readOnlyWithSuiteName(""), nullptr);
  EXPECT_EQ(UserDefaults::readOnlyWithSuiteName(UserDefaults::kGlobalDomain), nullptr);
  const auto absent = UserDefaults::readOnlyWithSuiteName("Absent");
  ASSERT_NE(absent, nullptr);
  EXPECT_EQ(absent->objectForKey("k"), std::nullopt);
  // Merely reading an absent suite must not create any folder.
  EXPECT_FALSE(fs::exists(container_.path() / "Library"));  // not even the folder is made

  UserDefaults::withSuiteName("Good")->setObject(std::string("v"), "k");
  EXPECT_EQ(UserDefaults::readOnlyWithSuiteName("Good")->stringForKey("k"), "v");

  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {/*name=*/"empty file", /*bytes=*/""},
      {"not a property list", "{\"k\": \"v\"}"},
      {"truncated by a crash", "<?xml version=\"1.0\"?><plist><dict><key>k</key><string>v"},
      {"binary header only", "bplist00"},
  };
  int suite = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "Damaged" + std::to_string(suite++);
    writeFile(suiteFile(name), c.bytes);
    // The global file is damaged as well, so the global layer's read is also checked for side
    // effects.
    writeFile(preferences() / ".GlobalPreferences.plist", c.bytes);
    // The snapshot taken before reading is compared afterwards, so any move, create or delete
    // under the container shows up.
    const auto before = testing::folderSnapshot(container_.path());
    const auto view = UserDefaults::readOnlyWithSuiteName(name);
    EXPECT_EQ(view->objectForKey("k"), std::nullopt);
    EXPECT_EQ(view->dataForKey("k"), std::nullopt);
    EXPECT_EQ(view->dictionaryRepresentation().count("k"), 0u);
    EXPECT_EQ(testing::folderSnapshot(container_.path()), before);

    // A writer of the suite moves the file aside as ever, and the read-only view follows it.
    const auto writer = UserDefaults::withSuiteName(name);
    writer->setObject(std::string("fresh"), "k");
    EXPECT_EQ(readFile(preferences() / (name + ".plist.unreadable")), c.bytes);
    // The view created earlier follows the new file instead of keeping its empty answer.
    EXPECT_EQ(view->stringForKey("k"), "fresh");
  }
}

// A suite path that is not a regular file reads as empty without waiting for a writer, refuses
// changes and is left as it is; a regular file beside it works as ever.
TEST_F(UserDefaultsTest, ASuiteThatIsNotARegularFileIsRefusedUntouched) {
  // Two suite paths are occupied by a FIFO and a folder, neither of them a regular file.
  fs::create_directories(preferences());
  ASSERT_EQ(::mkfifo(suiteFile("Fifo").c_str(), 0600), 0);
  fs::create_directories(suiteFile("Folder"));
  // In a child, so that a read that waits for ever cannot hold the test program.
  const int status = inChildProcess([&] {
    ::alarm(120);  // far beyond what the reads take; ends a child that waits for ever
    for (const std::string name : {"Fifo", "Folder"}) {
      // Opening a FIFO for reading could block until a writer appears; the view must answer empty
      // instead. Each exit code marks the step that failed.
      if (UserDefaults::readOnlyWithSuiteName(name)->objectForKey("k")) ::_exit(2);
      const auto defaults = UserDefaults::withSuiteName(name);
      if (defaults->objectForKey("k")) ::_exit(3);
      // The change is refused without throwing; an exception here would end the child abnormally.
      defaults->setObject(std::string("v"), "k");
      if (defaults->objectForKey("k")) ::_exit(4);
    }
    ::_exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::is_fifo(suiteFile("Fifo")));
  EXPECT_TRUE(fs::is_directory(suiteFile("Folder")));
  // Neither path is moved aside.
  EXPECT_FALSE(fs::exists(preferences() / "Fifo.plist.unreadable"));
  // A regular suite beside them still works.
  UserDefaults::withSuiteName("Regular")->setObject(std::string("v"), "k");
  EXPECT_EQ(UserDefaults::withSuiteName("Regular")->stringForKey("k"), "v");
}

// A change that cannot reach its file is not dropped without a word: the log says which suite
// and why (here the process has no descriptor left for the lock file).
TEST_F(UserDefaultsTest, AChangeThatCannotBeWrittenIsLoggedWithItsReason) {
  const auto log = container_.path() / "errors.txt";
  const int status = inChildProcess([&] {
    // Standard error is redirected into the log file, so the library's message can be read by the
    // parent.
    const int errors = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errors < 0 || ::dup2(errors, STDERR_FILENO) < 0) ::_exit(2);
    // The suite object is made before descriptors run out, so only the write itself meets the
    // failure.
    const auto defaults = UserDefaults::withSuiteName("NoDescriptor");
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(3);
    // The soft limit is capped at 256, and `min` keeps an already lower limit, so the exhausting
    // loop ends quickly.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(4);
    // `/dev/null` is opened until no descriptor is left.
    while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
    }
    // The write must neither throw nor crash; the child is expected to exit with 0.
    defaults->setObject(std::string("v"), "k");
    ::_exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The message names the suite file, the step that failed, and the system error text.
  EXPECT_NE(readFile(log).find("user defaults: a change to NoDescriptor.plist was refused: its lock file cannot be "
                               "used: Too many open files"),
            std::string::npos)
      << readFile(log);
}

TEST_F(UserDefaultsTest, BackupExclusionOutlivesLaterWrites) {
  const auto file = suiteFile("Backup");
  // Setting the flag fails while the file does not exist.
  EXPECT_FALSE(setExcludedFromBackup(file, true));  // no file yet

  const auto defaults = UserDefaults::withSuiteName("Backup");
  defaults->setObject(std::string("1"), "a");
  EXPECT_FALSE(isExcludedFromBackup(file));
  ASSERT_TRUE(setExcludedFromBackup(file, true));
  // The write replaces the file, and the exclusion must be carried over to the new file.
  defaults->setObject(std::string("2"), "a");  // replaces the file
  EXPECT_TRUE(isExcludedFromBackup(file));
  ASSERT_TRUE(setExcludedFromBackup(file, false));
  // Clearing the exclusion is carried over through the next write in the same way.
  defaults->setObject(std::string("3"), "a");
  EXPECT_FALSE(isExcludedFromBackup(file));
}

// libplist reads XML reals with the C library, which follows the thread's locale. The locale is built
// and used in a child process: glibc keeps memory for LOCPATH that it never frees.
TEST_F(UserDefaultsTest, RealsSurviveALocaleWithADecimalComma) {
  // 77 marks an environment that cannot build the locale and leads to a skip, not a failure.
  constexpr int kNoLocale = 77, kWrongRead = 2, kWrongWrite = 3;
  const fs::path locales = container_.path() / "locales";
  fs::create_directories(locales);
  writeFile(suiteFile("Locale"), "<plist><dict><key>read</key><real>2.5</real></dict></plist>");
  const int status = inChildProcess([&] {
    // The locale is built into a private folder, and LOCPATH points glibc at it.
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) ::_exit(kNoLocale);
    ::setenv("LOCPATH", locales.c_str(), 1);
    // `uselocale` changes only this thread's locale, which is the case the test targets.
    const locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    if (german == static_cast<locale_t>(nullptr)) ::_exit(kNoLocale);
    ::uselocale(german);
    const auto defaults = UserDefaults::withSuiteName("Locale");
    // With a decimal comma, a C-library read of "2.5" would stop at the dot and give 2.
    if (defaults->objectForKey("read") != PropertyListValue(2.5)) ::_exit(kWrongRead);
    defaults->setObject(1.25, "written");
    const auto written = PropertyListSerialization::dictionaryWithData(readFile(suiteFile("Locale")));
    // The value written under the German locale must read back as exactly 1.25.
    if (!written || written->at("written") != PropertyListValue(1.25)) ::_exit(kWrongWrite);
    ::_exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoLocale) GTEST_SKIP() << "cannot build the de_DE locale here";
  // A wrong read gets its own message before the general check.
  EXPECT_NE(WEXITSTATUS(status), kWrongRead) << "2.5 was read in the German locale";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A writer killed at any point leaves either the old or the new file: every value whose write had
// returned is still there, and the file always parses.
TEST_F(UserDefaultsTest, KilledWriterLosesNoCommittedValue) {
  // The fixed seed makes the kill points repeat from run to run.
  std::mt19937 random(20240607);
  std::int64_t committedTotal = 0;
  for (int round = 0; round < 12; ++round) {
    // After each `setObject` returns, the child writes the index into this pipe, so the parent
    // knows which writes were committed.
    int acknowledgements[2];
    ASSERT_EQ(::pipe(acknowledgements), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(acknowledgements[0]);
      const auto defaults = UserDefaults::withSuiteName("Killed");
      for (std::int64_t i = 0; i < 1000; ++i) {
        defaults->setObject(i, "r" + std::to_string(round) + "." + std::to_string(i));
        if (::write(acknowledgements[1], &i, sizeof i) != sizeof i) ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(acknowledgements[1]);
    // The kill comes after 1 to 6 acknowledged writes.
    const std::int64_t killAfter = std::uniform_int_distribution<std::int64_t>(1, 6)(random);
    std::int64_t last = -1;
    // Indices are read until at least `killAfter` writes are acknowledged; `last` holds the
    // highest index seen.
    while (last + 1 < killAfter && ::read(acknowledgements[0], &last, sizeof last) == sizeof last) {
    }
    // A random stretch of work before the kill moves it across the phases of the next write.
    volatile std::uint64_t spin = 0;
    // `volatile` keeps this busy loop from being optimized away, so the random delay really
    // happens.
    for (auto n = std::uniform_int_distribution<int>(0, 200000)(random); n > 0; --n) spin = spin + 1;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::int64_t value = 0;
    while (::read(acknowledgements[0], &value, sizeof value) == sizeof value) last = value;
    ::close(acknowledgements[0]);

    const auto contents = fileContents("Killed");
    ASSERT_TRUE(contents.has_value()) << "round " << round;
    // Every acknowledged index must be present with its own value.
    for (std::int64_t i = 0; i <= last; ++i) {
      const auto key = std::string("r") + std::to_string(round) + "." + std::to_string(i);
      ASSERT_EQ(contents->count(key), 1u) << key;
      EXPECT_EQ(contents->at(key), PropertyListValue(i)) << key;
    }
    committedTotal += last + 1;
  }
  // The check uses "at least" because a write can complete just before the kill, before its
  // acknowledgement is sent.
  EXPECT_GE(static_cast<std::int64_t>(fileContents("Killed")->size()), committedTotal);

  // The next writer clears temporary files that killed writers left behind.
  UserDefaults::withSuiteName("Killed")->setObject(true, "done");
  // After a normal write, no file name containing ".tmp-" may remain in the folder.
  for (const auto& entry : fs::directory_iterator(preferences())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace vornik::platform
