#include "vornik/platform/webkit/WebView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/webkit/ModuleWebView.h"
#include "vornik/platform/webkit/WebEngineModule.h"

namespace vornik::platform::webkit {
namespace {

TEST(WebViewTest, NoWebEngineHasNoWebView) { EXPECT_EQ(noWebEngine()->makeWebView(), nullptr); }

TEST(WebViewTest, InstalledEngineServesTheProcessUntilRemoved) {
  ASSERT_NE(defaultWebEngine(), nullptr);
  EXPECT_EQ(currentWebEngine(), defaultWebEngine());
  setWebEngine(noWebEngine());
  EXPECT_EQ(currentWebEngine(), noWebEngine());
  EXPECT_EQ(currentWebEngine()->makeWebView(), nullptr);
  setWebEngine(nullptr);
  EXPECT_EQ(currentWebEngine(), defaultWebEngine());
}

// A page that must never be reached: the engine refuses every call to it.
class UnreachedPage final : public module::View {
 public:
  std::optional<std::string> userAgent() const override { return std::nullopt; }
  void loadHTML(const std::string&, const std::optional<std::string>&) override { std::_Exit(3); }
  void evaluate(const std::string&, module::ScriptDone) override { std::_Exit(3); }
  void callAsync(const std::string&, module::ScriptDone) override { std::_Exit(3); }
};

// After the stop the engine refuses every call; each refused script still gets its one answer, the
// engine's stop error, here on the calling thread. Exits with 0 when each did.
int stopAndRefuseScripts() {
  dispatch::shutdown();
  const auto view = wrapModuleView(std::make_unique<UnreachedPage>());
  struct Case {
    const char* name;
    bool asynchronous;
  };
  const Case cases[] = {
      {/*name=*/"evaluateJavaScript", /*asynchronous=*/false},
      {"callAsyncJavaScript", true},
  };
  bool allAnswered = true;
  for (const auto& c : cases) {
    int answers = 0;
    std::int64_t code = 0;
    auto completion = [&answers, &code](ScriptResult result) {
      ++answers;
      if (result.error && result.error->domain() == kWebViewErrorDomain) code = result.error->code();
    };
    if (c.asynchronous) {
      view->callAsyncJavaScript("return 1;", completion);
    } else {
      view->evaluateJavaScript("1", completion);
    }
    std::fprintf(stderr, "%s: %d answer(s), code %lld\n", c.name, answers, static_cast<long long>(code));
    allAnswered = allAnswered && answers == 1 && code == static_cast<std::int64_t>(WebViewErrorCode::Unknown);
  }
  return allAnswered ? 0 : 1;
}

// In a child: the stop is for good.
TEST(WebViewTest, ScriptsTheStoppedEngineRefusesAreAnswered) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(stopAndRefuseScripts()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vornik::platform::webkit
