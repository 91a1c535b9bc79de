// The browser window of web authentication sessions in a real web engine. Needs a display (run
// under xvfb-run); without one the test skips.
#include <httplib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "vornik/platform/authservices/WebAuthenticationSession.h"
#include "vornik/testing/ChildProcess.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::platform::authservices {
namespace {

// Not a timing assertion: only keeps a broken engine from hanging the run.
constexpr auto kSafetyNet = std::chrono::seconds(60);
constexpr const char kScheme[] = "com.example.app";

bool hasDisplay() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

// An identity provider that remembers its visitor with a cookie: its page sends the browser to
// the callback URL, telling whether the browser brought the cookie along.
class RememberingProvider {
 public:
  RememberingProvider() {
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(1);
    server_.Get("/sign-in", [](const httplib::Request& request, httplib::Response& response) {
      const bool known = request.get_header_value("Cookie").find("visitor=known") != std::string::npos;
      if (!known) response.set_header("Set-Cookie", "visitor=known; Max-Age=86400; Path=/");
      const std::string callback = std::string(kScheme) + "://done?visitor=" + (known ? "known" : "new");
      response.set_content("<html><body><script>location.href = '" + callback + "';</script></body></html>",
                           "text/html");
    });
    server_.set_socket_options(vornik::testing::exclusiveListenerOptions);
    port_ = server_.bind_to_any_port("127.0.0.1");
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~RememberingProvider() {
    server_.stop();
    listener_.join();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/sign-in"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread listener_;
};

// In the child: one sign-in in the default browser window; answers where the page sent it.
std::string signInOnce(const std::string& url) {
  auto finished = std::make_shared<std::promise<std::string>>();
  auto outcome = finished->get_future();
  auto browser = defaultWebAuthenticationBackend()->open(
      {url, kScheme, Window::create()},
      [finished](std::optional<std::string> callbackURL, std::optional<Error>) {
        finished->set_value(callbackURL.value_or("closed"));
      },
      nullptr);
  if (!browser) return "no browser";
  if (outcome.wait_for(kSafetyNet) != std::future_status::ready) return "no answer";
  return outcome.get();
}

// The provider's cookie outlives the process: a later run of the application is still known to
// it, as with a browser, and so is every later window of the same run.
TEST(BrowserWindowTest, WebsiteDataIsSharedByTheWindowsAndKeptAcrossRuns) {
  if (!hasDisplay()) GTEST_SKIP() << "no display: run under xvfb-run";
  if (const char* url = std::getenv("VORNIK_SIGN_IN_URL")) {
    const testing::ScopedApplicationContainer container(std::getenv("VORNIK_SIGN_IN_CONTAINER"));
    const int windows = std::atoi(std::getenv("VORNIK_SIGN_IN_WINDOWS"));
    for (int i = 0; i < windows; ++i) std::printf("%s\n", signInOnce(url).c_str());
    std::fflush(stdout);
    return;
  }
  RememberingProvider provider;
  testing::TemporaryFolder container;
  const auto run = [&](int windows) {
    return vornik::testing::runProcess(
        "/proc/self/exe", {"--gtest_filter=BrowserWindowTest.WebsiteDataIsSharedByTheWindowsAndKeptAcrossRuns"},
        {"VORNIK_SIGN_IN_URL=" + provider.url(), "VORNIK_SIGN_IN_CONTAINER=" + container.path().string(),
         "VORNIK_SIGN_IN_WINDOWS=" + std::to_string(windows), "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"});
  };
  const std::string newVisitor = std::string(kScheme) + "://done?visitor=new\n";
  const std::string knownVisitor = std::string(kScheme) + "://done?visitor=known\n";

  const auto first = run(2);
  ASSERT_EQ(first.exitCode, 0) << first.output << first.errors;
  EXPECT_NE(first.output.find(newVisitor + knownVisitor), std::string::npos) << first.output;
  const auto second = run(1);
  ASSERT_EQ(second.exitCode, 0) << second.output << second.errors;
  EXPECT_NE(second.output.find(knownVisitor), std::string::npos) << second.output;

  // Private to the user, whatever the umask.
  const auto websiteData = container.path() / "Library" / "WebKit" / "WebsiteData";
  struct stat status {};
  ASSERT_EQ(::stat(websiteData.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace vornik::platform::authservices
