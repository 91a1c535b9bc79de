/*
 * Tests WebAuthenticationSession against a scripted backend that is installed for each test, so no
 * real browser or window opens. The fixture builds sessions whose completion handler fulfils a
 * one-shot promise with the URL, the error and whether the handler ran on the main thread, and a
 * test reads that outcome once. The backend keeps every request and the latest finish callback, so
 * a test can drive completion by hand and count how often the browser is closed. The tests cover
 * the inputs that create refuses, a single completion on the main queue, cancellation, and the
 * cases where start answers false and nothing completes.
 */
#include "vornik/platform/authservices/WebAuthenticationSession.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vornik/platform/dispatch/Dispatcher.h"

namespace vornik::platform::authservices {
namespace {

// Opens nothing real: keeps what it was asked and the session's finish, for the test to call.
class ScriptedBrowserBackend final : public WebAuthenticationBackend {
 public:
  // The browser handed back on a successful open. It counts close calls so a test can check that
  // the session closes it exactly once.
  struct Browser final : WebAuthenticationBrowser {
    void close() override { ++closes; }
    std::shared_ptr<webkit::WebView> webView() const override { return nullptr; }
    int closes = 0;
  };

  // Records the request and keeps finish before checking opens, so even a refused open leaves both
  // for the test to inspect. When opens is false it answers null, which is how the no-display case
  // is scripted.
  std::shared_ptr<WebAuthenticationBrowser> open(const WebAuthenticationRequest& request, Finish finish,
                                                 LoadObserver) override {
    requests.push_back(request);
    this->finish = std::move(finish);
    if (!opens) return nullptr;
    browser = std::make_shared<Browser>();
    return browser;
  }

  bool opens = true;
  std::vector<WebAuthenticationRequest> requests;
  Finish finish;
  std::shared_ptr<Browser> browser;
};

class FixedAnchor final : public WebAuthenticationPresentationContextProviding {
 public:
  explicit FixedAnchor(PresentationAnchor anchor) : anchor_(std::move(anchor)) {}
  PresentationAnchor presentationAnchorForWebAuthenticationSession(WebAuthenticationSession&) override {
    return anchor_;
  }

 private:
  PresentationAnchor anchor_;
};

struct SessionOutcome {
  std::optional<std::string> url;
  std::optional<Error> error;
  bool onMainQueue = false;
};

class WebAuthenticationSessionTest : public ::testing::Test {
 protected:
  // The scripted backend is installed before each test and removed after it, so every test starts
  // with its own fresh backend.
  void SetUp() override { setWebAuthenticationBackend(backend_); }
  void TearDown() override { setWebAuthenticationBackend(nullptr); }

  std::shared_ptr<WebAuthenticationSession> makeSession(const std::string& url = "https://example.com/start") {
    // The scheme is given in mixed case, and the next test expects the request to carry it in
    // lower case. A second set_value on the promise throws, so any second completion surfaces as a
    // test failure.
    auto session = WebAuthenticationSession::create(url, "Com.Example.App", [this](auto callbackURL, auto error) {
      outcome_.set_value({std::move(callbackURL), std::move(error), dispatch::isMainThread()});
    });
    if (session) session->setPresentationContextProvider(std::make_shared<FixedAnchor>(window_));
    return session;
  }

  SessionOutcome outcome() { return outcomeFuture_.get(); }

  std::shared_ptr<ScriptedBrowserBackend> backend_ = std::make_shared<ScriptedBrowserBackend>();
  PresentationAnchor window_ = Window::create();
  std::promise<SessionOutcome> outcome_;
  std::future<SessionOutcome> outcomeFuture_ = outcome_.get_future();
};

TEST_F(WebAuthenticationSessionTest, CreateRefusesWhatNoBrowserCanOpen) {
  auto ignore = [](auto, auto) {};
  EXPECT_EQ(WebAuthenticationSession::create("not a url", "app", ignore), nullptr);
  EXPECT_EQ(WebAuthenticationSession::create("ftp://example.com", "app", ignore), nullptr);
  EXPECT_EQ(WebAuthenticationSession::create("/relative", "app", ignore), nullptr);
  // A callback scheme that contains a colon, or that starts with a digit, is refused.
  EXPECT_EQ(WebAuthenticationSession::create("https://example.com", "a:b", ignore), nullptr);
  EXPECT_EQ(WebAuthenticationSession::create("https://example.com", "1app", ignore), nullptr);
  // An upper-case URL scheme is accepted, and so is a session with no callback scheme at all.
  EXPECT_NE(WebAuthenticationSession::create("HTTPS://example.com", std::nullopt, ignore), nullptr);
}

TEST_F(WebAuthenticationSessionTest, CompletesOnceOnTheMainQueueWithTheCallbackUrl) {
  auto session = makeSession();
  ASSERT_TRUE(session->start());
  ASSERT_EQ(backend_->requests.size(), 1u);
  EXPECT_EQ(backend_->requests[0].url, "https://example.com/start");
  EXPECT_EQ(backend_->requests[0].callbackURLScheme, "com.example.app");
  EXPECT_EQ(backend_->requests[0].anchor, window_);
  EXPECT_FALSE(session->start());  // only once

  // finish is copied out and called twice, and then cancel is called as well. The outcome must
  // still be the first call's URL with no error, and the browser must have been closed only once.
  auto finish = backend_->finish;
  finish("com.example.app://oauth?token=t", std::nullopt);
  finish(std::nullopt, webAuthenticationSessionError(WebAuthenticationSessionErrorCode::CanceledLogin));
  session->cancel();
  const auto result = outcome();  // a second completion would break the promise
  EXPECT_EQ(result.url, "com.example.app://oauth?token=t");
  EXPECT_FALSE(result.error.has_value());
  EXPECT_TRUE(result.onMainQueue);
  EXPECT_EQ(backend_->browser->closes, 1);
}

TEST_F(WebAuthenticationSessionTest, CancelClosesTheBrowserAndCompletesWithCanceledLogin) {
  auto session = makeSession();
  ASSERT_TRUE(session->start());
  session->cancel();
  const auto result = outcome();
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(result.error->domain(), kWebAuthenticationSessionErrorDomain);
  EXPECT_EQ(result.error->code(), static_cast<std::int64_t>(WebAuthenticationSessionErrorCode::CanceledLogin));
  EXPECT_EQ(backend_->browser->closes, 1);
}

TEST_F(WebAuthenticationSessionTest, StartAnswersFalseAndNeverCompletesWhenItCannotOpen) {
  struct Case {
    const char* name;
    bool provider;
    bool anchor;
    bool backendOpens;
    bool cancelFirst;
  };
  const Case cases[] = {
      {"no presentation context provider", false, true, true, false},
      {"provider answers no window", true, false, true, false},
      {"backend opens no browser (no display)", true, true, false, false},
      {"cancelled before start", true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag stays on the shared backend from one case to the next. Each case sets it again, so
    // the order of the cases does not matter.
    backend_->opens = c.backendOpens;
    bool completed = false;
    auto session = WebAuthenticationSession::create("https://example.com", "app",
                                                    [&completed](auto, auto) { completed = true; });
    if (c.provider) {
      session->setPresentationContextProvider(std::make_shared<FixedAnchor>(c.anchor ? window_ : nullptr));
    }
    if (c.cancelFirst) session->cancel();
    EXPECT_FALSE(session->start());
    // The session is released before draining, so anything posted up to and including its release
    // is run before completed is checked.
    session.reset();
    // Anything the session would have posted has run once this has.
    std::promise<void> drained;
    dispatch::mainDispatcher().post([&drained] { drained.set_value(); });
    drained.get_future().wait();
    EXPECT_FALSE(completed);
  }
}

}  // namespace
}  // namespace vornik::platform::authservices
