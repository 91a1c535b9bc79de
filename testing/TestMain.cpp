// The main function of every test program. A skipped test fails the program unless the allow-list
// (testing/allowed-skips.txt) names it with a reason: a test that skips because something it needs
// is missing (a display, a tool, a package) would otherwise pass unnoticed. CTest's per-test-case
// registration takes any "[  SKIPPED ]" line for a skip whatever the exit status, so GoogleTest's
// printer is wrapped: an unlisted skip is printed as a failure, and an allowed one also prints a
// line with "ALLOWED_SKIP".
#include <fstream>
#include <iostream>
#include <memory>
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

// Forwards every event to GoogleTest's printer except what would report an unlisted skip as one.
class SkipCheck final : public ::testing::TestEventListener {
 public:
  SkipCheck(std::string listFile, ::testing::TestEventListener* printer)
      : listFile_(std::move(listFile)), printer_(printer) {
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

  void OnTestProgramStart(const ::testing::UnitTest& unit) override { forward(&Listener::OnTestProgramStart, unit); }
  void OnTestIterationStart(const ::testing::UnitTest& unit, int i) override {
    if (printer_) printer_->OnTestIterationStart(unit, i);
  }
  void OnEnvironmentsSetUpStart(const ::testing::UnitTest& unit) override {
    forward(&Listener::OnEnvironmentsSetUpStart, unit);
  }
  void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& unit) override { forward(&Listener::OnEnvironmentsSetUpEnd, unit); }
  void OnTestSuiteStart(const ::testing::TestSuite& suite) override {
    if (printer_) printer_->OnTestSuiteStart(suite);
  }
  void OnTestStart(const ::testing::TestInfo& test) override {
    if (printer_) printer_->OnTestStart(test);
  }
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (printer_) printer_->OnTestPartResult(result);
  }
  void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
    if (printer_) printer_->OnTestSuiteEnd(suite);
  }
  void OnEnvironmentsTearDownStart(const ::testing::UnitTest& unit) override {
    forward(&Listener::OnEnvironmentsTearDownStart, unit);
  }
  void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& unit) override {
    forward(&Listener::OnEnvironmentsTearDownEnd, unit);
  }
  void OnTestProgramEnd(const ::testing::UnitTest& unit) override { forward(&Listener::OnTestProgramEnd, unit); }

  void OnTestEnd(const ::testing::TestInfo& test) override {
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    if (test.result()->Skipped()) {
      const AllowedSkip* entry = allowedEntry(name);
      if (entry == nullptr) {
        unlisted_.push_back(name);
        std::cout << "[  FAILED  ] " << name << " was skipped, and " << listFile_
                  << (listReadable_ ? " does not list it with a reason" : " cannot be read") << std::endl;
        return;
      }
      std::cout << "[ ALLOWED_SKIP ] " << name << ": " << entry->reason << std::endl;
    }
    if (printer_) printer_->OnTestEnd(test);
  }

  // GoogleTest's summary lists the skipped tests: with an unlisted one among them, a summary of
  // the failures stands in for it.
  void OnTestIterationEnd(const ::testing::UnitTest& unit, int iteration) override {
    if (unlisted_.empty()) {
      if (printer_) printer_->OnTestIterationEnd(unit, iteration);
      return;
    }
    std::cout << "[==========] " << unit.test_to_run_count() << " tests ran.\n";
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
      const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
      for (int j = 0; j < suite.total_test_count(); ++j) {
        const ::testing::TestInfo& test = *suite.GetTestInfo(j);
        if (test.result()->Failed()) {
          std::cout << "[  FAILED  ] " << suite.name() << "." << test.name() << "\n";
        }
      }
    }
    for (const std::string& name : unlisted_) std::cout << "[  FAILED  ] " << name << " (an unlisted skip)\n";
    std::cout << std::flush;
  }

  bool failed() const { return !unlisted_.empty(); }

 private:
  using Listener = ::testing::TestEventListener;

  void forward(void (Listener::*event)(const ::testing::UnitTest&), const ::testing::UnitTest& unit) {
    if (printer_) (printer_.get()->*event)(unit);
  }

  const AllowedSkip* allowedEntry(const std::string& name) const {
    for (const AllowedSkip& entry : allowed_) {
      if (!entry.reason.empty() && matches(entry.pattern, name)) return &entry;
    }
    return nullptr;
  }

  std::string listFile_;
  std::unique_ptr<::testing::TestEventListener> printer_;
  bool listReadable_ = false;
  std::vector<AllowedSkip> allowed_;
  std::vector<std::string> unlisted_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
  auto* check = new SkipCheck(VORNIK_ALLOWED_SKIPS_FILE, listeners.Release(listeners.default_result_printer()));
  listeners.Append(check);  // owned by GoogleTest
  const int result = RUN_ALL_TESTS();
  return result == 0 && check->failed() ? 1 : result;
}
