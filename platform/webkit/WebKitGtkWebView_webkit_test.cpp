// The WebKitGTK web view in a real web engine. Needs a display (run under xvfb-run); without one
// the tests that need a page skip.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/webkit/WebEngineThread.h"
#include "vornik/platform/webkit/WebView.h"
#include "vornik/testing/ChildProcess.h"

namespace vornik::platform::webkit {
namespace {

using dispatch::isMainThread;
using dispatch::mainDispatcher;

// Not a timing assertion: only keeps a broken engine from hanging the run.
constexpr auto kSafetyNet = std::chrono::seconds(60);

bool hasDisplay() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

template <typename T>
T waitFor(std::future<T>& future) {
  if (future.wait_for(kSafetyNet) != std::future_status::ready) throw std::runtime_error("the web engine never answered");
  return future.get();
}

struct Answer {
  bool onMainQueue = false;
  ScriptResult result;
};

class WebKitGtkWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hasDisplay()) GTEST_SKIP() << "no display: run under xvfb-run";
    // Made on the main queue and loaded with an empty page, as the telemetry library does.
    std::promise<std::shared_ptr<WebView>> made;
    auto future = made.get_future();
    mainDispatcher().post([&made] {
      auto view = defaultWebEngine()->makeWebView();
      if (view) view->loadHTMLString("<html></html>", std::nullopt);
      made.set_value(std::move(view));
    });
    view_ = waitFor(future);
    ASSERT_NE(view_, nullptr) << "the display is there but WebKitGTK gave no web view";
  }

  // Calls the view from the main queue and waits for the completion.
  Answer run(const std::string& script, bool asynchronous) {
    std::promise<Answer> answered;
    auto future = answered.get_future();
    mainDispatcher().post([this, &answered, script, asynchronous] {
      auto completion = [&answered](ScriptResult result) { answered.set_value({isMainThread(), std::move(result)}); };
      if (asynchronous) {
        view_->callAsyncJavaScript(script, completion);
      } else {
        view_->evaluateJavaScript(script, completion);
      }
    });
    return waitFor(future);
  }

  std::shared_ptr<WebView> view_;
};

TEST_F(WebKitGtkWebViewTest, EvaluatesScriptsInThePage) {
  struct Case {
    const char* script;
    std::optional<ScriptValue> value;
  };
  const Case cases[] = {
      {/*script=*/"6 * 7", /*value=*/ScriptValue::number(42)},
      {"'Ja' + 'va'", ScriptValue::string("Java")},
      {"navigator.language.length > 0", ScriptValue::boolean(true)},
      {"null", ScriptValue::null()},
      {"[1, 'x']", ScriptValue::array("[1,\"x\"]")},
      {"({a: 1})", ScriptValue::object("{\"a\":1}")},
      {"document.documentElement.outerHTML", ScriptValue::string("<html><head></head><body></body></html>")},
      {"undefined", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto answer = run(c.script, /*asynchronous=*/false);
    EXPECT_TRUE(answer.onMainQueue) << c.script;
    EXPECT_FALSE(answer.result.error.has_value()) << c.script << ": " << answer.result.error->toString();
    EXPECT_EQ(answer.result.value, c.value) << c.script;
  }
}

TEST_F(WebKitGtkWebViewTest, ScriptFailuresAreErrors) {
  struct Case {
    const char* script;
    WebViewErrorCode code;
  };
  const Case cases[] = {
      {/*script=*/"throw new Error('broken on purpose')", /*code=*/WebViewErrorCode::JavaScriptExceptionOccurred},
      {"this is not JavaScript", WebViewErrorCode::JavaScriptExceptionOccurred},
      {"(function () {})", WebViewErrorCode::JavaScriptResultTypeIsUnsupported},
  };
  for (const auto& c : cases) {
    const auto answer = run(c.script, /*asynchronous=*/false);
    EXPECT_TRUE(answer.onMainQueue) << c.script;
    EXPECT_FALSE(answer.result.value.has_value()) << c.script;
    ASSERT_TRUE(answer.result.error.has_value()) << c.script;
    EXPECT_EQ(answer.result.error->domain(), kWebViewErrorDomain) << c.script;
    EXPECT_EQ(answer.result.error->code(), static_cast<std::int64_t>(c.code)) << answer.result.error->toString();
  }
}

TEST_F(WebKitGtkWebViewTest, CallsAnAsynchronousFunctionInTheClientWorld) {
  // A global of the page's own world, which the client world must not see.
  ASSERT_EQ(run("window.pageGlobal = 'page'; 1", /*asynchronous=*/false).result.value, ScriptValue::number(1));
  struct Case {
    const char* body;
    std::optional<ScriptValue> value;
    bool fails;
  };
  const Case cases[] = {
      {/*body=*/"await new Promise(resolve => setTimeout(resolve, 1)); return 6 * 7;",
       /*value=*/ScriptValue::number(42), /*fails=*/false},
      {"return arguments.length + ':' + typeof window.pageGlobal;", ScriptValue::string("0:undefined"), false},
      {"return document.body !== null;", ScriptValue::boolean(true), false},
      {"await Promise.reject(new Error('rejected on purpose'));", std::nullopt, true},
  };
  for (const auto& c : cases) {
    const auto answer = run(c.body, /*asynchronous=*/true);
    EXPECT_TRUE(answer.onMainQueue) << c.body;
    EXPECT_EQ(answer.result.value, c.value) << c.body;
    EXPECT_EQ(answer.result.error.has_value(), c.fails)
        << c.body << (answer.result.error ? ": " + answer.result.error->toString() : std::string());
    if (c.fails && answer.result.error) {
      EXPECT_EQ(answer.result.error->code(), static_cast<std::int64_t>(WebViewErrorCode::JavaScriptExceptionOccurred));
    }
  }
}

TEST_F(WebKitGtkWebViewTest, UserAgentIsTheOneThePageSees) {
  const auto userAgent = view_->userAgent();
  ASSERT_TRUE(userAgent.has_value());
  EXPECT_NE(userAgent->find("AppleWebKit/"), std::string::npos) << *userAgent;
  EXPECT_EQ(run("navigator.userAgent", /*asynchronous=*/false).result.value, ScriptValue::string(*userAgent));
}

// What a forked child says when it is refused: that it is one, and that it calls exec() first.
bool namesTheForkedChild(const std::string& text) {
  return text.find("forked child") != std::string::npos && text.find("exec()") != std::string::npos;
}

// In a forked child, made while the parent's engine thread is busy and other threads post to it,
// a new web view and a script on a view of the parent are refused at once, on the calling thread.
// Exit codes: 0 refused as expected, 1 a web view was made or refused without saying why, 2 the
// script went unanswered or was answered otherwise.
int checkForkedChild(WebView& parentView) {
  try {
    (void)defaultWebEngine()->makeWebView();
    return 1;
  } catch (const IllegalStateException& refused) {
    if (!namesTheForkedChild(refused.what())) return 1;
  }
  int answers = 0;
  std::string description;
  parentView.evaluateJavaScript("1", [&answers, &description](ScriptResult result) {
    ++answers;
    if (result.error) description = result.error->localizedDescription();
  });
  return answers == 1 && namesTheForkedChild(description) ? 0 : 2;
}

// Waits for `child` to end, for at most `bound` (then kills it); answers how it ended when that was
// not with exit code 0, and nothing otherwise.
std::optional<std::string> failedEnd(pid_t child, std::chrono::seconds bound) {
  int status = 0;
  pid_t ended = 0;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return "it did not end";
  }
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) return "exit code " + std::to_string(WEXITSTATUS(status));
  return std::nullopt;
}

TEST_F(WebKitGtkWebViewTest, ForkedChildIsRefusedAtOnce) {
  constexpr int kForks = 100;
  // Not a timing assertion on the work: a child that waits on a lock of the parent never ends.
  constexpr auto kChildBound = std::chrono::seconds(2);
  std::atomic<bool> forking{true};
  std::vector<std::thread> posters;
  for (int i = 0; i < 2; ++i) {
    posters.emplace_back([&forking] {
      while (forking.load()) {
        for (int burst = 0; burst < 64; ++burst) postToWebEngine([] {});
        runOnWebEngine([] {});  // waits for the burst: the engine's queue stays short
      }
    });
  }
  for (int i = 0; i < 8; ++i) view_->evaluateJavaScript("for (let i = 0; i < 1e6; ++i) {} 1", nullptr);
  int refused = 0;
  for (int i = 0; i < kForks && refused == i; ++i) {  // the first failing child tells enough
    const pid_t child = ::fork();
    if (child == 0) ::_exit(checkForkedChild(*view_));
    if (child < 0) break;
    if (const auto failure = failedEnd(child, kChildBound)) {
      ADD_FAILURE() << "fork " << i << ": " << *failure;
    } else {
      ++refused;
    }
  }
  forking = false;
  for (auto& poster : posters) poster.join();
  EXPECT_EQ(refused, kForks);
}

TEST(WebKitGtkWithoutDisplayTest, WebViewIsAbsent) {
  // A fresh process, so that GTK meets no display on its first start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        const bool absent = defaultWebEngine()->makeWebView() == nullptr && defaultWebEngine()->makeWebView() == nullptr;
        std::_Exit(absent ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A process that made a web view exits while the engine thread is busy with it: the exit must stop
// that thread before the engine's libraries tear down (the child runs of this test).
TEST(WebEngineExitTest, ProcessThatMadeAWebViewExitsCleanly) {
  if (!hasDisplay()) GTEST_SKIP() << "no display: run under xvfb-run";
  if (const char* stage = std::getenv("VORNIK_EXIT_WITH_WEB_VIEW")) {
    // "made": exits as soon as the view is made, while its page loads and its web process starts;
    // "busy": exits while scripts keep the engine thread busy.
    const bool busy = std::string(stage) == "busy";
    std::promise<void> reached;
    auto exitPoint = reached.get_future();
    mainDispatcher().post([&reached, busy] {
      // Kept through the exit, as the telemetry library keeps its view.
      static NoDestructor<std::shared_ptr<WebView>> view(defaultWebEngine()->makeWebView());
      if (!*view) std::_Exit(2);
      (*view)->loadHTMLString("<html></html>", std::nullopt);
      if (!busy) {
        reached.set_value();
        return;
      }
      // Scripts that keep asking for more until the process exits (the stop answers them with an
      // error; asking again then would be answered at once, for ever).
      static NoDestructor<std::function<void(ScriptResult)>> again([&reached](ScriptResult result) {
        static bool first = true;
        if (std::exchange(first, false)) reached.set_value();
        if (result.error) return;
        (*view)->evaluateJavaScript("document.title = String(Math.random()); 1", *again);
      });
      for (int i = 0; i < 8; ++i) (*view)->evaluateJavaScript("1", *again);
    });
    waitFor(exitPoint);
    std::exit(0);
  }
  for (int attempt = 0; attempt < 6; ++attempt) {
    const char* stage = attempt % 2 == 0 ? "made" : "busy";
    const auto result = vornik::testing::runProcess(
        "/proc/self/exe", {"--gtest_filter=WebEngineExitTest.ProcessThatMadeAWebViewExitsCleanly"},
        {std::string("VORNIK_EXIT_WITH_WEB_VIEW=") + stage});
    ASSERT_EQ(result.termSignal, 0) << stage << " " << attempt << ": " << result.errors;
    ASSERT_EQ(result.exitCode, 0) << stage << " " << attempt << ": " << result.errors;
  }
}

// Keeps the engine thread busy from now until the stop has begun: work posted after this waits.
void holdTheEngineUntilTheStop() {
  std::promise<void> busy;
  auto engineBusy = busy.get_future();
  postToWebEngine([&busy] {
    busy.set_value();
    while (!webEngineStopping()) std::this_thread::yield();
  });
  waitFor(engineBusy);
}

// Callers that wait for work queued on the engine thread return when the engine stops before the
// work ran (in a child: the stop is for good).
TEST(WebEngineStopTest, WaitingCallersReturnWhenTheEngineStops) {
  if (!hasDisplay()) GTEST_SKIP() << "no display: run under xvfb-run";
  if (std::getenv("VORNIK_STOP_WEB_ENGINE") != nullptr) {
    if (!webEngineAvailable()) std::_Exit(2);
    holdTheEngineUntilTheStop();  // so that the callers' work waits
    constexpr int kCallers = 8;
    std::atomic<int> calling{0};
    std::atomic<int> ran{0};
    std::atomic<int> answeredTrue{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
      callers.emplace_back([&] {
        ++calling;
        if (runOnWebEngine([&ran] { ++ran; })) ++answeredTrue;
      });
    }
    while (calling < kCallers) std::this_thread::yield();
    dispatch::shutdown();
    for (auto& caller : callers) caller.join();
    std::printf("ran %d, answered true %d\n", ran.load(), answeredTrue.load());
    std::fflush(stdout);
    std::_Exit(0);
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto result = vornik::testing::runProcess(
        "/proc/self/exe", {"--gtest_filter=WebEngineStopTest.WaitingCallersReturnWhenTheEngineStops"},
        {"VORNIK_STOP_WEB_ENGINE=1", "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"});
    ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_NE(result.output.find("ran 0, answered true 0"), std::string::npos) << result.output;
  }
}

// Scripts open when the engine stops, and scripts the stopped engine refuses, each get one answer,
// the engine's stop error: one inside the page that never settles, one queued behind work that
// holds the engine thread until the stop, and one made after the stop (in a child: the stop is for
// good).
TEST(WebEngineStopTest, OpenScriptsAreAnsweredAtTheStop) {
  if (!hasDisplay()) GTEST_SKIP() << "no display: run under xvfb-run";
  constexpr std::size_t kCases = 3;
  const char* const cases[kCases] = {"pending in the page", "queued on the engine", "made after the stop"};
  if (std::getenv("VORNIK_STOP_WITH_OPEN_SCRIPTS") != nullptr) {
    struct Answers {
      std::atomic<int> count{0};
      std::atomic<std::int64_t> code{0};
    };
    static Answers answers[kCases];
    auto completion = [](std::size_t index) {
      return [index](ScriptResult result) {
        ++answers[index].count;
        if (result.error && result.error->domain() == kWebViewErrorDomain) answers[index].code = result.error->code();
      };
    };
    const auto view = defaultWebEngine()->makeWebView();
    if (!view) std::_Exit(2);
    view->loadHTMLString("<html></html>", std::nullopt);
    std::promise<void> loaded;
    auto pageLoaded = loaded.get_future();
    view->evaluateJavaScript("1", [&loaded](ScriptResult) { loaded.set_value(); });
    waitFor(pageLoaded);
    view->callAsyncJavaScript("await new Promise(() => {});", completion(0));
    // After the call above handed its script to the page.
    holdTheEngineUntilTheStop();
    view->evaluateJavaScript("2", completion(1));
    dispatch::shutdown();
    view->evaluateJavaScript("3", completion(2));
    for (std::size_t i = 0; i < kCases; ++i) {
      std::printf("%s: %d answer(s), code %lld\n", cases[i], answers[i].count.load(),
                  static_cast<long long>(answers[i].code.load()));
    }
    std::fflush(stdout);
    std::_Exit(0);
  }
  const auto result = vornik::testing::runProcess(
      "/proc/self/exe", {"--gtest_filter=WebEngineStopTest.OpenScriptsAreAnsweredAtTheStop"},
      {"VORNIK_STOP_WITH_OPEN_SCRIPTS=1", "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"});
  ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
  const auto stopError = std::to_string(static_cast<int>(WebViewErrorCode::Unknown));
  for (const char* name : cases) {
    EXPECT_NE(result.output.find(std::string(name) + ": 1 answer(s), code " + stopError), std::string::npos)
        << name << "\n" << result.output;
  }
}

}  // namespace
}  // namespace vornik::platform::webkit
