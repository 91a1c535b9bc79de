#include "vornik/platform/net/HttpEngine.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/net/testing/EngineTestSupport.h"
#include "vornik/testing/FakeAuthApi.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::platform::net {
namespace {

using namespace std::chrono_literals;
using Kind = HttpTransportError::Kind;
using testing::sendAndWait;
using testing::TrustTestCa;
using vornik::testing::FakeAnswer;
using vornik::testing::FakeAuthApi;
using vornik::testing::TestCertificateAuthority;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The kind of transport failure that `request` ends with, or nothing when it gets an answer.
std::optional<Kind> failureOf(HttpRequest request) {
  try {
    sendAndWait(std::move(request));
  } catch (const HttpTransportError& error) {
    return error.kind();
  }
  return std::nullopt;
}

// A TCP socket on 127.0.0.1 that listens but never accepts: connections complete in the kernel
// and then hear nothing, so a TLS handshake with it never ends.
class SilentListener {
 public:
  SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  int port_ = 0;
};

bool sendText(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// A plain-HTTP server on 127.0.0.1 for answers that the fake API cannot give: it takes one
// connection, reads the request head and lets `answer` write to the connection.
class RawServer {
 public:
  explicit RawServer(std::function<void(int fd)> answer) : listener_(), thread_([this, answer = std::move(answer)] {
    const int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    answer(fd);
    ::close(fd);
  }) {}
  ~RawServer() {
    ::shutdown(listener_.fd(), SHUT_RDWR);  // ends a wait in accept
    thread_.join();
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;
  std::string url() const { return "http://127.0.0.1:" + std::to_string(listener_.port()) + "/raw"; }

 private:
  SilentListener listener_;
  std::thread thread_;
};

class HttpEngineTest : public ::testing::Test {
 protected:
  TrustTestCa trust_;
  FakeAuthApi api_;
};

TEST_F(HttpEngineTest, PostCarriesHeadersAndBodyAndAnswerComesBack) {
  api_.enqueue("POST", "/v1/sessions/authenticate",
               FakeAnswer(201, R"({"data":{"ok":true}})").withHeader("X-Request-Id", "req-1").withHeader("Set-Thing", "a"));
  HttpRequest request("POST", api_.url("/v1/sessions/authenticate?attempt=2&x=%20y"),
                      HttpHeaders{{"Content-Type", "application/json"},
                                  {"Authorization", "Basic cHVibGljOnNlY3JldA=="},
                                  {"X-Multi", "one"},
                                  {"X-Multi", "two"},
                                  {"Content-Length", "9999"}},
                      bytes(R"({"email":"a@b.example"})"));

  const HttpResponse response = sendAndWait(request);

  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.bodyText(), R"({"data":{"ok":true}})");
  EXPECT_EQ(response.headers.get("x-request-id"), "req-1");
  EXPECT_EQ(response.headers.get("content-type"), "application/json");
  ASSERT_EQ(api_.requestCount(), 1u);
  const auto received = api_.requests().front();
  EXPECT_EQ(received.method, "POST");
  EXPECT_EQ(received.path, "/v1/sessions/authenticate");
  EXPECT_EQ(received.query, "attempt=2&x=%20y");
  EXPECT_EQ(received.body, R"({"email":"a@b.example"})");
  EXPECT_EQ(received.header("Content-Type"), "application/json");
  EXPECT_EQ(received.header("Authorization"), "Basic cHVibGljOnNlY3JldA==");
  // The engine frames the body itself, whatever the request said.
  EXPECT_EQ(received.header("Content-Length"), "23");
  EXPECT_FALSE(received.header("Expect").has_value());
  std::vector<std::string> multi;
  for (const auto& [name, value] : received.headers) {
    if (name == "X-Multi") multi.push_back(value);
  }
  EXPECT_EQ(multi, (std::vector<std::string>{"one", "two"}));
}

TEST_F(HttpEngineTest, MethodsAndBodiesReachTheServer) {
  struct Case {
    const char* name;
    std::string method;
    std::string body;
    std::optional<std::string> contentLength;  // on the wire
  };
  const Case cases[] = {
      {/*name=*/"GET without body", "GET", "", std::nullopt},
      {/*name=*/"DELETE without body", "DELETE", "", std::nullopt},
      {/*name=*/"PUT with body", "PUT", "{\"a\":1}", "7"},
      {/*name=*/"PATCH with empty body", "PATCH", "", "0"},
      {/*name=*/"POST with empty body", "POST", "", "0"},
      {/*name=*/"DELETE with body", "DELETE", "x", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    api_.enqueue(c.method, "/echo", FakeAnswer(200, "done", "text/plain"));
    const HttpResponse response = sendAndWait(HttpRequest(c.method, api_.url("/echo"), {}, bytes(c.body)));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.bodyText(), "done");
    const auto received = api_.requests().back();
    EXPECT_EQ(received.method, c.method);
    EXPECT_EQ(received.body, c.body);
    EXPECT_EQ(received.header("Content-Length"), c.contentLength);
    // A body without a content type goes without one (no form type of the library's own).
    EXPECT_FALSE(received.header("Content-Type").has_value());
  }
}

TEST_F(HttpEngineTest, HeadAnswersWithoutBody) {
  api_.enqueue("HEAD", "/status", FakeAnswer(204, "").withHeader("X-State", "up"));
  const HttpResponse response = sendAndWait(HttpRequest("HEAD", api_.url("/status")));
  EXPECT_EQ(response.status, 204);
  EXPECT_EQ(response.headers.get("X-State"), "up");
  EXPECT_TRUE(response.body.empty());
}

TEST_F(HttpEngineTest, EveryStatusIsAnAnswer) {
  for (const int status : {200, 201, 204, 299, 301, 302, 400, 401, 403, 404, 429, 500, 503}) {
    SCOPED_TRACE(status);
    const std::string body = status == 204 ? "" : R"({"status_code":)" + std::to_string(status) + "}";
    // A redirect is handed over, not followed.
    api_.enqueue("GET", "/status", FakeAnswer(status, body).withHeader("Location", api_.url("/elsewhere")));
    const HttpResponse response = sendAndWait(HttpRequest("GET", api_.url("/status")));
    EXPECT_EQ(response.status, status);
    EXPECT_EQ(response.bodyText(), body);
  }
  EXPECT_EQ(api_.requestCount(), 13u);
}

TEST_F(HttpEngineTest, SequentialRequestsReuseOneConnection) {
  api_.respond("GET", "/ping", [](const auto&) { return FakeAnswer(200, "pong", "text/plain"); });
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sendAndWait(HttpRequest("GET", api_.url("/ping"))).bodyText(), "pong");
  const auto received = api_.requests();
  ASSERT_EQ(received.size(), 5u);
  for (const auto& request : received) EXPECT_EQ(request.remotePort, received.front().remotePort);
}

TEST_F(HttpEngineTest, TlsFailuresAreReported) {
  // Answers over a connection made under the current trust setting.
  api_.respond("GET", "/ping", [](const auto&) { return FakeAnswer(200, "pong", "text/plain"); });
  ASSERT_EQ(sendAndWait(HttpRequest("GET", api_.url("/ping"))).status, 200);
  {
    // Without the test CA the server is not trusted, even though a connection to it is open.
    TrustTestCa systemStoreOnly(std::nullopt);
    EXPECT_EQ(failureOf(HttpRequest("GET", api_.url("/ping"))), Kind::tls);
  }
  {
    // Nor when another CA is trusted instead: no connection or TLS session of the earlier
    // setting is reused.
    ASSERT_EQ(sendAndWait(HttpRequest("GET", api_.url("/ping"))).status, 200);
    const TestCertificateAuthority otherAuthority;
    TrustTestCa otherCaOnly(otherAuthority.caCertificateFile());
    EXPECT_EQ(failureOf(HttpRequest("GET", api_.url("/ping"))), Kind::tls);
  }
  // A certificate of the trusted CA for another name.
  FakeAuthApi::Options options;
  options.identity = TestCertificateAuthority::shared().issueServerIdentity("other-host", {"other.example"}, {});
  FakeAuthApi otherName(options);
  otherName.respond("GET", "/ping", [](const auto&) { return FakeAnswer(200, "pong", "text/plain"); });
  EXPECT_EQ(failureOf(HttpRequest("GET", otherName.url("/ping"))), Kind::tls);
  EXPECT_EQ(otherName.requestCount(), 0u);
  // The server itself is fine once the name matches.
  EXPECT_EQ(sendAndWait(HttpRequest("GET", api_.url("/ping"))).status, 200);
}

TEST_F(HttpEngineTest, ExtraCaFileMustHoldCertificates) {
  vornik::testing::TemporaryFolder folder;
  const auto garbage = folder.path() / "garbage.pem";
  std::ofstream(garbage) << "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n";
  const auto empty = folder.path() / "empty.pem";
  std::ofstream(empty) << "";
  const auto before = HttpEngine::shared().extraCaFile();
  for (const auto& file : {folder.path() / "missing.pem", garbage, empty}) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_THROW(HttpEngine::shared().setExtraCaFile(file), InvalidArgumentException);
    EXPECT_EQ(HttpEngine::shared().extraCaFile(), before);
  }
}

TEST_F(HttpEngineTest, ExtraCaFileThatIsAFifoIsRefusedWithoutWaiting) {
  vornik::testing::TemporaryFolder folder;
  const auto fifo = folder.path() / "ca.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto before = HttpEngine::shared().extraCaFile();
  auto outcome = std::async(std::launch::async, [&]() -> std::string {
    try {
      HttpEngine::shared().setExtraCaFile(fifo);
      return "accepted";
    } catch (const InvalidArgumentException& e) {
      return e.toString();
    }
  });
  if (outcome.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the open waited for a writer";
    ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets the open end
  }
  EXPECT_NE(outcome.get().find("not a regular file"), std::string::npos);
  EXPECT_EQ(HttpEngine::shared().extraCaFile(), before);
}

TEST_F(HttpEngineTest, RequestsTheEngineCannotSendAreRefusedBeforeSending) {
  struct Case {
    const char* name;
    HttpRequest request;
  };
  HttpRequest negativeTimeout("GET", api_.url("/x"));
  negativeTimeout.timeouts.socket = -1ms;
  const Case cases[] = {
      {/*name=*/"not a URL", HttpRequest("GET", "not a url")},
      {/*name=*/"relative URL", HttpRequest("GET", "/v1/x")},
      {/*name=*/"scheme other than http(s)", HttpRequest("GET", "file:///etc/passwd")},
      // Header injection: a value that would start a new field.
      {/*name=*/"CR LF in a value", HttpRequest("GET", api_.url("/x"), {{"X-A", "1\r\nX-Injected: yes"}})},
      {/*name=*/"NUL in a value", HttpRequest("GET", api_.url("/x"), {{"X-A", std::string("a\0b", 3)}})},
      {/*name=*/"space in a name", HttpRequest("GET", api_.url("/x"), {{"X A", "1"}})},
      {/*name=*/"empty name", HttpRequest("GET", api_.url("/x"), {{"", "1"}})},
      {/*name=*/"method with a space", HttpRequest("GET /other", api_.url("/x"))},
      {/*name=*/"HEAD with a body", HttpRequest("HEAD", api_.url("/x"), {}, bytes("x"))},
      {/*name=*/"negative time limit", negativeTimeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(sendAndWait(c.request), InvalidArgumentException);
    EXPECT_THROW(HttpEngine::shared().start(c.request, [](auto, auto) {}), InvalidArgumentException);
  }
  EXPECT_EQ(api_.requestCount(), 0u);
}

TEST_F(HttpEngineTest, TimeLimitsEndExchanges) {
  SilentListener silent;
  struct Case {
    const char* name;
    FakeAnswer answer;
    HttpTimeouts timeouts;
    Kind expected;
  };
  const Case cases[] = {
      {/*name=*/"answer later than the request limit", FakeAnswer(200, "late").withDelay(10s),
       HttpTimeouts(/*request=*/300ms, /*connect=*/5s, /*socket=*/20s), Kind::requestTimeout},
      {/*name=*/"silence before the answer", FakeAnswer(200, "late").withDelay(10s),
       HttpTimeouts(/*request=*/20s, /*connect=*/5s, /*socket=*/300ms), Kind::socketTimeout},
      {/*name=*/"silence in the middle of the body", FakeAnswer(200, std::string(1000, 'b')).withPauseMidBody(10s),
       HttpTimeouts(/*request=*/20s, /*connect=*/5s, /*socket=*/300ms), Kind::socketTimeout},
      {/*name=*/"TLS handshake never answered", FakeAnswer(),
       HttpTimeouts(/*request=*/20s, /*connect=*/300ms, /*socket=*/20s), Kind::connectTimeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    api_.enqueue("GET", "/slow", c.answer);
    const bool silentServer = c.expected == Kind::connectTimeout;
    HttpRequest request("GET", silentServer ? "https://127.0.0.1:" + std::to_string(silent.port()) + "/slow"
                                            : api_.url("/slow"));
    request.timeouts = c.timeouts;
    EXPECT_EQ(failureOf(request), c.expected);
  }
}

TEST_F(HttpEngineTest, BrokenConnectionsAreTransportFailures) {
  using Drop = FakeAnswer::Drop;
  for (const Drop drop : {Drop::closeBeforeAnswer, Drop::resetBeforeAnswer, Drop::closeMidBody, Drop::resetMidBody}) {
    SCOPED_TRACE(static_cast<int>(drop));
    api_.enqueue("GET", "/broken", FakeAnswer::dropped(drop));
    EXPECT_EQ(failureOf(HttpRequest("GET", api_.url("/broken"))), Kind::connection);
  }
  SilentListener closed;
  const int port = closed.port();
  closed.close();
  EXPECT_EQ(failureOf(HttpRequest("GET", "https://127.0.0.1:" + std::to_string(port) + "/")), Kind::connection);
  // The engine recovers: the next exchange works.
  api_.enqueue("GET", "/ok", FakeAnswer(200, "fine", "text/plain"));
  EXPECT_EQ(sendAndWait(HttpRequest("GET", api_.url("/ok"))).bodyText(), "fine");
}

TEST_F(HttpEngineTest, AnswerBodiesAreCapped) {
  constexpr std::size_t kCap = 1 << 20;
  struct Case {
    const char* name;
    FakeAnswer answer;
    std::size_t cap;
    bool accepted;
  };
  const Case cases[] = {
      {/*name=*/"announced length above the cap", FakeAnswer::generated(kCap + 1), kCap, false},
      {/*name=*/"chunked body above the cap", FakeAnswer::generated(2 * kCap, /*chunked=*/true), kCap, false},
      {/*name=*/"chunked body exactly at the cap", FakeAnswer::generated(kCap, /*chunked=*/true), kCap, true},
      {/*name=*/"body exactly at the cap", FakeAnswer::generated(kCap), kCap, true},
      {/*name=*/"above the default cap", FakeAnswer::generated(HttpRequest::kDefaultMaxResponseBodySize + 1, true),
       HttpRequest::kDefaultMaxResponseBodySize, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    api_.enqueue("GET", "/big", c.answer);
    HttpRequest request("GET", api_.url("/big"));
    request.maxResponseBodySize = c.cap;
    if (c.accepted) {
      const HttpResponse response = sendAndWait(request);
      EXPECT_EQ(response.body.size(), c.cap);
      EXPECT_EQ(response.body.back(), 'x');
    } else {
      try {
        sendAndWait(request);
        ADD_FAILURE() << "an oversized answer was accepted";
      } catch (const HttpTransportError& error) {
        EXPECT_EQ(error.kind(), Kind::responseTooLarge);
        EXPECT_NE(error.toString().find(std::to_string(c.cap)), std::string::npos) << error.toString();
      }
    }
  }
}

TEST_F(HttpEngineTest, HeaderAndTrailerFieldsAreCappedTogether) {
  // Past this the server ends the trailers by itself, so that an engine without a cap still ends.
  constexpr std::size_t kSafetyStop = 8 << 20;
  const std::string line = "X-Filler: " + std::string(90, 'f') + "\r\n";  // 100 bytes
  struct Case {
    const char* name;
    std::size_t headerLines;
    std::size_t trailerLines;
    bool accepted;
  };
  const Case cases[] = {
      {/*name=*/"a few trailers", 10, 10, true},
      {/*name=*/"endless trailers", 0, kSafetyStop / 100, false},
      {/*name=*/"headers and trailers each under the cap, together over it", 2000, 2000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&](int fd) {
      std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n";
      for (std::size_t i = 0; i < c.headerLines; ++i) head += line;
      if (!sendText(fd, head + "\r\n5\r\nhello\r\n0\r\n")) return;
      for (std::size_t sent = 0; sent < c.trailerLines; ++sent) {
        if (!sendText(fd, line)) return;  // the client closed the connection
      }
      sendText(fd, "\r\n");
    });
    HttpRequest request("GET", server.url());
    request.timeouts = HttpTimeouts(/*request=*/20s, /*connect=*/5s, /*socket=*/20s);
    if (c.accepted) {
      const HttpResponse response = sendAndWait(request);
      EXPECT_EQ(response.bodyText(), "hello");
      EXPECT_EQ(response.headers.getAll("X-Filler").size(), c.headerLines + c.trailerLines);
    } else {
      try {
        sendAndWait(request);
        ADD_FAILURE() << "the answer was accepted";
      } catch (const HttpTransportError& error) {
        EXPECT_EQ(error.kind(), Kind::responseTooLarge);
        EXPECT_NE(error.toString().find("header"), std::string::npos) << error.toString();
      }
    }
  }
}

TEST_F(HttpEngineTest, BytesOfASlowHeaderLineCountAsActivity) {
  // One header line of 2 KB arrives in pieces over 2.5 s, far longer than the inactivity limit,
  // but a piece comes every 100 ms.
  RawServer server([](int fd) {
    if (!sendText(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\nX-Long: ")) return;
    for (int i = 0; i < 25; ++i) {
      std::this_thread::sleep_for(100ms);
      if (!sendText(fd, std::string(80, 'a'))) return;
    }
    sendText(fd, "\r\nContent-Length: 2\r\n\r\nok");
  });
  HttpRequest request("GET", server.url());
  request.timeouts = HttpTimeouts(/*request=*/20s, /*connect=*/5s, /*socket=*/1s);
  const HttpResponse response = sendAndWait(request);
  EXPECT_EQ(response.bodyText(), "ok");
  EXPECT_EQ(response.headers.get("X-Long"), std::string(2000, 'a'));
}

TEST(HttpTransportErrorTest, TextNamesTypeAndReason) {
  const HttpTransportError error(Kind::socketTimeout, "No data moved for 10000 ms");
  EXPECT_EQ(error.toString(), "vornik.platform.net.HttpTransportError: No data moved for 10000 ms");
  EXPECT_TRUE(error.isTimeout());
  EXPECT_FALSE(HttpTransportError(Kind::tls, "x").isTimeout());
  EXPECT_EQ(name(Kind::responseTooLarge), "responseTooLarge");
}

}  // namespace
}  // namespace vornik::platform::net
