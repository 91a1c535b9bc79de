// The main function of every test program. A skipped test fails the program unless the allow-list
// (testing/allowed-skips.txt) names it with a reason: a test that skips because something it needs
// is missing (a display, a tool, a package) would otherwise pass unnoticed. An allowed skip prints
// a line with "ALLOWED_SKIP", which CTest's per-test-case registration takes for a skip.
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// '*' in `pattern` stands for any run of characters.
bool matches(std::string_view pattern, std::string_view name) {
  const auto star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == name;
  if (name.substr(0, star) != pattern.substr(0, star)) return false;
  const std::string_view rest = pattern.substr(star + 1);
  for (std::size_t at = star; at <= name.size(); ++at) {
    if (matches(rest, name.substr(at))) return true;
  }
  return false;
}

struct AllowedSkip {
  std::string pattern;
  std::string reason;
};

class SkipCheck final : public ::testing::EmptyTestEventListener {
 public:
  explicit SkipCheck(std::string listFile) : listFile_(std::move(listFile)) {
    std::ifstream in(listFile_);
    listReadable_ = in.good();
    for (std::string line; std::getline(in, line);) {
      const auto start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line[start] == '#') continue;
      const auto end = line.find_first_of(" \t", start);
      const auto reason = end == std::string::npos ? end : line.find_first_not_of(" \t", end);
      allowed_.push_back({line.substr(start, end - start), reason == std::string::npos ? "" : line.substr(reason)});
    }
  }

  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (!test.result()->Skipped()) return;
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    for (const AllowedSkip& entry : allowed_) {
      if (!entry.reason.empty() && matches(entry.pattern, name)) {
        std::cout << "[ ALLOWED_SKIP ] " << name << ": " << entry.reason << std::endl;
        return;
      }
    }
    unlisted_.push_back(name);
  }

  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    for (const std::string& name : unlisted_) {
      std::cout << "[  FAILED  ] " << name << " was skipped, and " << listFile_
                << (listReadable_ ? " does not list it with a reason" : " cannot be read") << std::endl;
    }
  }

  bool failed() const { return !unlisted_.empty(); }

 private:
  std::string listFile_;
  bool listReadable_ = false;
  std::vector<AllowedSkip> allowed_;
  std::vector<std::string> unlisted_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  auto* check = new SkipCheck(VORNIK_ALLOWED_SKIPS_FILE);
  ::testing::UnitTest::GetInstance()->listeners().Append(check);  // owned by GoogleTest
  const int result = RUN_ALL_TESTS();
  return result == 0 && check->failed() ? 1 : result;
}
