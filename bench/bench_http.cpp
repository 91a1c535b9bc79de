// One small protected request (POST, small JSON body, small JSON answer) to one loopback HTTPS
// server, sent in one run
//  - through the SDK's API client from getVornikHttpClient: the request marked DFPPAEnabled, DFP
//    protection on in OBSERVATION mode with stub providers that answer at once, so every request
//    passes the whole pipeline (headers, a fresh "X-SDK-CLIENT", Basic credentials, the
//    interceptor's body rewrite, the shared engine), and
//  - with raw libcurl easy handles reusing their connections, sending the very same bytes (the
//    same header fields and the protected body, made once), with the same CA and TLS verification,
// one request at a time and with 64 requests in flight.
//
// Sequentially the SDK is awaited by a task on the I/O dispatcher, as the SDK's own operations
// run: the request crosses to the engine's thread, which drives every transfer, and its answer
// comes back to a thread of the pool, where the task resumes. In flight it runs 64 coroutines on
// one single-threaded io_context (the benchmark's thread) that await the shared engine; the raw
// side uses a curl multi handle with 64 easy handles and the engine's bound of connections per
// host, so that both sides run six at once and queue the rest. Three more sequential contenders
// split the SDK's cost, each awaited on an io_context of the benchmark's thread, so that every
// request crosses to another thread and back: raw libcurl on a thread of its own (the cost of those
// two hand-offs alone), the engine alone (the raw side's request sent through HttpEngine), and the
// SDK client.
//
// The machine is shared and its speed drifts, so every benchmark measures a contender and raw
// libcurl side by side: each iteration sends a block of requests through one, then the same
// through the other, and a repetition yields the ratio of their times. Repetitions of the
// benchmarks run in random interleaved order. The server runs in a child process forked before any
// thread exists, so that its CPU time is read apart from the client's and its threads (one per
// connection) do not count among the client's. Per request and side, the breakdown shows the wall
// time, the client's CPU time and the part of it spent in the kernel, the server's CPU time, and the
// client's context switches (each time one of its threads slept and was woken counts one), which
// tell the cost of handing work between threads apart from the work itself. The last lines are
// "ratio <name> <value>": the median over the repetitions of the SDK's time per request over raw
// libcurl's, and of the sequential SDK's ratio over that of raw libcurl on another thread.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>
#include <benchmark/benchmark.h>

#include "RatioReporter.h"
#include <curl/curl.h>
#include <dirent.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/platform/net/HttpTransportError.h"
#include "vornik/shared/common/dfp/DFPPAInterceptor.h"
#include "vornik/shared/common/networking/VornikHttpClient.h"
#include "vornik/testing/FakeAuthApi.h"
#include "vornik/testing/TestCertificateAuthority.h"
#include "vornik/DeploymentSettings.h"

namespace {

using namespace vornik;
using sdk::networking::HttpCall;
using sdk::networking::HttpClient;
using sdk::networking::HttpRequestData;
using sdk::networking::TextContent;

constexpr const char kPath[] = "/v1/bench/login";
const std::string kBody = R"({"login_id":"someone@example.com","nonce":"n-0001"})";
const std::string kAnswer = R"({"status":"ok","session_id":"s-12345"})";
const std::string kTelemetryId = "telemetry-0123456789abcdef";
const std::string kCaptchaToken = "captcha-0123456789abcdef";
const std::string kToken = std::string(deployment::kPublicTokenPrefix) + "bench-3fa85f64-5717-4562-b3fc-2c963f66afa6";

// Sequential requests per side and iteration. Few, so that a connection waits only briefly while
// the other side runs: once a kept-alive connection has been idle for 10 ms, the server checks it
// again only after sleeping 1 ms, which would delay the next request.
constexpr int kBlock = 2;
constexpr int kInFlight = 64;
// In-flight requests per side and iteration: 8 rounds of 64.
constexpr int kBatch = 8 * kInFlight;
// Untimed requests before each run.
constexpr int kWarmUp = 3;
// The server closes connections idle for 5 s, which happens while other benchmarks run. A request
// sent on a connection that is being closed may fail; such a request is sent once more, and counted.
std::atomic<int> gRawRetries{0};
std::atomic<int> gSdkRetries{0};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_http: %s\n", what.c_str());
  std::exit(1);
}

void failOn(const char* side, std::exception_ptr error) {
  if (error) fail(std::string(side) + ": " + platform::describeException(error));
}

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds(clockid_t clock) {
  timespec now{};
  if (::clock_gettime(clock, &now) != 0) fail("clock_gettime");
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int processThreads() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(tasks);
  return count;
}

// ---- The server: the fake API in a child process.

// The body that the interceptor makes of kBody; the server answers 200 to it only.
std::string protectedBody() {
  return sdk::dfp::addProperties(TextContent(kBody, "application/json"),
                                 {{sdk::dfp::kTelemetryIdField, kTelemetryId}, {sdk::dfp::kCaptchaTokenField, kCaptchaToken}})
      .text;
}

struct Server {
  pid_t pid = -1;
  int port = 0;
  clockid_t cpuClock{};
  int lifeline = -1;  // closing it ends the child

  std::string url() const { return "https://127.0.0.1:" + std::to_string(port) + kPath; }
};

Server gServer;

[[noreturn]] void serve(int portOut, int lifeline, const std::string& expectedBody) {
  try {
    testing::FakeAuthApi api(testing::TestCertificateAuthority::shared());
    api.respond("POST", kPath, [&expectedBody](const testing::RecordedRequest& request) {
      // Both sides must send the protected request: anything else is refused, and fails the run.
      if (request.body != expectedBody || !request.header("X-SDK-CLIENT")) {
        return testing::FakeAnswer(422, R"({"error":"unexpected request"})");
      }
      return testing::FakeAnswer(200, kAnswer);
    });
    const int port = api.port();
    if (::write(portOut, &port, sizeof port) != static_cast<ssize_t>(sizeof port)) ::_exit(2);
    ::close(portOut);
    // Serves until the parent closes its end or dies.
    for (char ignored = 0;;) {
      const ssize_t got = ::read(lifeline, &ignored, 1);
      if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
    api.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_http server: %s\n", e.what());
    ::_exit(2);
  }
  // No exit handlers: the CA's folder belongs to the parent.
  ::_exit(0);
}

// Must run while the process has no other thread.
void startServer() {
  const std::string expectedBody = protectedBody();
  (void)testing::TestCertificateAuthority::shared();
  int portPipe[2];
  int lifePipe[2];
  if (::pipe(portPipe) != 0 || ::pipe(lifePipe) != 0) fail("pipe");
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    ::close(portPipe[0]);
    ::close(lifePipe[1]);
    serve(portPipe[1], lifePipe[0], expectedBody);
  }
  ::close(portPipe[1]);
  ::close(lifePipe[0]);
  int port = 0;
  if (::read(portPipe[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) fail("the server did not start");
  ::close(portPipe[0]);
  gServer.pid = pid;
  gServer.port = port;
  gServer.lifeline = lifePipe[1];
  if (::clock_getcpuclockid(pid, &gServer.cpuClock) != 0) fail("clock_getcpuclockid");
}

void stopServer() {
  ::close(gServer.lifeline);
  int status = 0;
  ::waitpid(gServer.pid, &status, 0);
}

// ---- Measuring both sides of a benchmark.

// Wall time, client CPU time (every thread of this process; all of it and the part spent in the
// kernel), the client's context switches (a thread that sleeps and is woken again counts one) and
// server CPU time of one side.
struct Tally {
  double wall = 0;
  double clientCpu = 0;
  double clientKernelCpu = 0;
  double clientSwitches = 0;
  double serverCpu = 0;
  double requests = 0;
};

class Stopwatch {
 public:
  Stopwatch()
      : wall_(wallSeconds()), usage_(vornik::bench::ProcessUsage::now()), server_(cpuSeconds(gServer.cpuClock)) {}
  void addTo(Tally& tally, int requests) const {
    tally.wall += wallSeconds() - wall_;
    const auto usage = vornik::bench::ProcessUsage::now();
    tally.clientCpu += usage.cpuSeconds - usage_.cpuSeconds;
    tally.clientKernelCpu += usage.kernelSeconds - usage_.kernelSeconds;
    tally.clientSwitches += usage.switches - usage_.switches;
    tally.serverCpu += cpuSeconds(gServer.cpuClock) - server_;
    tally.requests += requests;
  }

 private:
  double wall_;
  vornik::bench::ProcessUsage usage_;
  double server_;
};

// Per request, in microseconds: "<side>_us", "<side>_client_cpu_us", "<side>_client_kernel_us",
// "<side>_server_cpu_us"; and "<side>_switches", the client's context switches per request.
void report(benchmark::State& state, const char* side, const Tally& tally) {
  if (tally.requests <= 0) return;
  const double scale = 1e6 / tally.requests;
  const std::string prefix(side);
  state.counters[prefix + "_us"] = tally.wall * scale;
  state.counters[prefix + "_client_cpu_us"] = tally.clientCpu * scale;
  state.counters[prefix + "_client_kernel_us"] = tally.clientKernelCpu * scale;
  state.counters[prefix + "_server_cpu_us"] = tally.serverCpu * scale;
  state.counters[prefix + "_switches"] = tally.clientSwitches / tally.requests;
}

// ---- The SDK's API client.

class StubDfpProvider final : public sdk::dfp::DFPProvider {
 public:
  asio::awaitable<std::string> getTelemetryId() override { co_return kTelemetryId; }
};

class StubCaptchaProvider final : public sdk::dfp::CAPTCHAProvider {
 public:
  bool isConfigured() const override { return true; }
  asio::awaitable<std::string> getCAPTCHAToken() override { co_return kCaptchaToken; }
  asio::awaitable<void> initialize(std::string /*siteKey*/) override { co_return; }
};

std::shared_ptr<const sdk::data::VornikClientConfigurationInternal> configuration() {
  using namespace sdk::data;
  static const auto made = std::make_shared<const VornikClientConfigurationInternal>(
      kToken, std::make_shared<const EndpointOptions>("t.example", "l.example", "d.example"), 5,
      std::make_shared<const DeviceInfo>("com.example.app", "2.3", "Linux", "Version 6.1", "pc", "(390.0,844.0)"),
      std::make_shared<const PublicTokenInfo>(kToken, true), "app-session", "Europe/Paris", nullptr,
      ClientPlatformType::IOS, nullptr, std::make_shared<StubDfpProvider>(), std::make_shared<StubCaptchaProvider>(),
      nullptr, nullptr, nullptr);
  return made;
}

const HttpClient& sdkClient() {
  static const std::shared_ptr<HttpClient> client = sdk::networking::getVornikHttpClient(
      configuration(), []() -> asio::awaitable<std::optional<std::string>> { co_return std::nullopt; },
      [] { return sdk::data::DFPConfiguration(true, sdk::data::DFPProtectedAuthMode::OBSERVATION); });
  return *client;
}

// What an API operation hands to the client: a marked request with a JSON body.
HttpRequestData sdkRequest() {
  static const sdk::networking::Markers markers{std::make_shared<sdk::dfp::DFPPAEnabled>()};
  return HttpRequestData("POST", gServer.url(), TextContent(kBody, "application/json"), markers);
}

bool isDroppedConnection(const platform::net::HttpTransportError& error) {
  return error.kind() == platform::net::HttpTransportError::Kind::connection;
}

asio::awaitable<void> sdkSend() {
  for (int attempt = 1;; ++attempt) {
    try {
      const HttpCall call = co_await sdkClient().execute(sdkRequest());
      if (call.response.status != 200 || call.response.bodyText() != kAnswer) fail("SDK: unexpected answer");
      co_return;
    } catch (const platform::net::HttpTransportError& e) {
      if (attempt == 2 || !isDroppedConnection(e)) throw;
    }
    ++gSdkRetries;
  }
}

// ---- The SDK's request as bytes, made once: what raw libcurl and the engine alone send.

std::vector<std::pair<std::string, std::string>> wireHeaders() {
  const auto& config = *configuration();
  return {
      {"Accept", "application/json"},
      {"User-Agent", sdk::networking::vornikUserAgent(config.platform())},
      {"Content-Type", "application/json"},
      {"X-SDK-CLIENT", sdk::networking::sdkClientHeader(config)},
      {"Authorization", "Basic " + platform::base64Encode(kToken + ":" + kToken)},
  };
}

// ---- The engine alone.

const platform::net::HttpRequest& engineRequest() {
  static const platform::net::HttpRequest request = [] {
    platform::net::HttpRequest made("POST", gServer.url());
    for (const auto& [name, value] : wireHeaders()) made.headers.add(name, value);
    made.setBodyText(protectedBody());
    made.timeouts = platform::net::HttpTimeouts(std::chrono::milliseconds(30000), std::chrono::milliseconds(10000),
                                                std::chrono::milliseconds(10000));
    return made;
  }();
  return request;
}

asio::awaitable<void> engineSend() {
  for (int attempt = 1;; ++attempt) {
    try {
      const platform::net::HttpResponse response = co_await platform::net::HttpEngine::shared().send(engineRequest());
      if (response.status != 200 || response.bodyText() != kAnswer) fail("engine: unexpected answer");
      co_return;
    } catch (const platform::net::HttpTransportError& e) {
      if (attempt == 2 || !isDroppedConnection(e)) throw;
    }
    ++gSdkRetries;
  }
}

// ---- Raw libcurl.

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct RawRequest {
  std::string url;
  std::string body;
  std::unique_ptr<curl_slist, SlistFree> headers;
};

const RawRequest& rawRequest() {
  static const RawRequest request = [] {
    RawRequest made;
    made.url = gServer.url();
    made.body = protectedBody();
    curl_slist* list = nullptr;
    auto append = [&list](const std::string& line) {
      curl_slist* grown = curl_slist_append(list, line.c_str());
      if (grown == nullptr) fail("curl_slist_append");
      list = grown;
    };
    for (const auto& [name, value] : wireHeaders()) append(name + ": " + value);
    append("Expect:");  // as the engine: no 100-continue round trip
    made.headers.reset(list);
    return made;
  }();
  return request;
}

size_t appendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct RawHandle {
  CURL* easy = nullptr;
  std::string answer;
};

void configureRaw(RawHandle& handle) {
  const RawRequest& request = rawRequest();
  const std::string caFile = testing::TestCertificateAuthority::shared().caCertificateFile().string();
  handle.easy = curl_easy_init();
  if (handle.easy == nullptr) fail("curl_easy_init");
  CURL* easy = handle.easy;
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request.headers.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, static_cast<void*>(&handle.answer));
}

// True for a good answer, false for a dropped connection to be tried once more; fails the run
// otherwise.
bool checkRaw(RawHandle& handle, CURLcode code, int attempt) {
  long status = 0;
  curl_easy_getinfo(handle.easy, CURLINFO_RESPONSE_CODE, &status);
  const std::string answer = std::move(handle.answer);
  handle.answer.clear();
  if (code == CURLE_OK) {
    if (status != 200 || answer != kAnswer) fail("raw: unexpected answer");
    return true;
  }
  const bool dropped = code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING;
  if (!dropped || attempt == 2) fail(std::string("raw: ") + curl_easy_strerror(code));
  ++gRawRetries;
  return false;
}

// One easy handle, kept with its connection for the whole program.
RawHandle& rawEasy() {
  static RawHandle handle = [] {
    RawHandle made;
    configureRaw(made);
    return made;
  }();
  return handle;
}

void rawSend() {
  RawHandle& handle = rawEasy();
  for (int attempt = 1; !checkRaw(handle, curl_easy_perform(handle.easy), attempt); ++attempt) {
  }
}

// A multi handle with 64 easy handles; its connection cache lives as long as the program.
struct RawMulti {
  CURLM* multi = nullptr;
  std::vector<RawHandle> handles;
  std::vector<int> attempts;  // of each handle's current request
};

RawMulti& rawMulti() {
  static RawMulti made = [] {
    RawMulti m;
    m.multi = curl_multi_init();
    if (m.multi == nullptr) fail("curl_multi_init");
    curl_multi_setopt(m.multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                      static_cast<long>(platform::net::HttpEngine::kMaxConnectionsPerHost));
    m.handles.resize(kInFlight);
    m.attempts.resize(kInFlight);
    for (auto& handle : m.handles) {
      configureRaw(handle);
      curl_easy_setopt(handle.easy, CURLOPT_PRIVATE, static_cast<void*>(&handle));
    }
    return m;
  }();
  return made;
}

// Keeps 64 transfers running until `requests` have completed.
void runRawBatch(int requests) {
  RawMulti& m = rawMulti();
  int started = 0;
  int finished = 0;
  for (std::size_t i = 0; i < m.handles.size() && started < requests; ++i) {
    m.attempts[i] = 1;
    curl_multi_add_handle(m.multi, m.handles[i].easy);
    ++started;
  }
  while (finished < requests) {
    int running = 0;
    if (curl_multi_perform(m.multi, &running) != CURLM_OK) fail("curl_multi_perform");
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m.multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      const CURLcode code = message->data.result;
      void* user = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, &user);
      curl_multi_remove_handle(m.multi, easy);
      auto* handle = static_cast<RawHandle*>(user);
      int& attempt = m.attempts[static_cast<std::size_t>(handle - m.handles.data())];
      if (!checkRaw(*handle, code, attempt)) {
        ++attempt;
        curl_multi_add_handle(m.multi, easy);
        continue;
      }
      ++finished;
      if (started < requests) {
        attempt = 1;
        curl_multi_add_handle(m.multi, easy);
        ++started;
      }
    }
    if (finished < requests && curl_multi_poll(m.multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
      fail("curl_multi_poll");
    }
  }
}

// Raw libcurl on a thread of its own, awaited from the caller's executor: the two thread hand-offs
// that a request awaited off the I/O dispatcher makes, without the engine. Its own easy handle and
// connection.
RawHandle& rawEasyElsewhere() {
  static RawHandle handle = [] {
    RawHandle made;
    configureRaw(made);
    return made;
  }();
  return handle;
}

asio::any_io_executor elsewhere() {
  static asio::io_context* const context = [] {
    auto* made = new asio::io_context(1);
    std::thread([made] {
      auto guard = asio::make_work_guard(*made);
      made->run();
    }).detach();
    return made;
  }();
  return context->get_executor();
}

asio::awaitable<void> rawSendElsewhere() {
  co_await asio::co_spawn(
      elsewhere(),
      []() -> asio::awaitable<void> {
        RawHandle& handle = rawEasyElsewhere();
        for (int attempt = 1; !checkRaw(handle, curl_easy_perform(handle.easy), attempt); ++attempt) {
        }
        co_return;
      },
      asio::use_awaitable);
}

// ---- Sequential: a block through raw libcurl, then a block through the contender, and again.

using Contender = asio::awaitable<void> (*)();

// Runs on the contender's executor; raw libcurl blocks that thread meanwhile, as it would any.
asio::awaitable<void> sequentialRun(benchmark::State& state, Contender send) {
  for (int i = 0; i < kWarmUp; ++i) {
    rawSend();
    co_await send();
  }
  Tally raw;
  Tally contender;
  for (auto _ : state) {
    const Stopwatch rawWatch;
    for (int i = 0; i < kBlock; ++i) rawSend();
    rawWatch.addTo(raw, kBlock);
    const Stopwatch contenderWatch;
    for (int i = 0; i < kBlock; ++i) co_await send();
    contenderWatch.addTo(contender, kBlock);
  }
  report(state, "raw", raw);
  report(state, "sdk", contender);
}

void onThisThread(benchmark::State& state, Contender send) {
  asio::io_context io(1);
  asio::co_spawn(io, sequentialRun(state, send), [](std::exception_ptr error) { failOn("sequential", error); });
  io.run();
}

// The SDK client awaited by a task on the I/O dispatcher.
void SdkSequential(benchmark::State& state) {
  try {
    platform::async::runBlocking(platform::dispatch::ioDispatcher(), sequentialRun(state, &sdkSend));
  } catch (...) {
    failOn("sequential", std::current_exception());
  }
}

// The SDK client awaited on this thread's io_context: completions come back to this thread
// instead of a thread of the pool.
void SdkSequentialLocal(benchmark::State& state) { onThisThread(state, &sdkSend); }

// The engine alone, awaited on this thread's io_context.
void EngineSequential(benchmark::State& state) { onThisThread(state, &engineSend); }

// Raw libcurl on another thread, awaited on this thread's io_context.
void RawElsewhereSequential(benchmark::State& state) { onThisThread(state, &rawSendElsewhere); }

// ---- In flight: a batch through raw libcurl, then a batch through the SDK, and again.

struct InFlightRun {
  int remaining = 0;
  std::vector<std::thread::id> resumedOn;  // the threads the coroutines ran on
};

asio::awaitable<void> sdkWorker(InFlightRun& run) {
  while (run.remaining > 0) {
    --run.remaining;
    co_await sdkSend();
    const auto self = std::this_thread::get_id();
    if (std::find(run.resumedOn.begin(), run.resumedOn.end(), self) == run.resumedOn.end()) {
      run.resumedOn.push_back(self);
    }
  }
}

// 64 coroutines on `io`, run by this thread, until `requests` have completed.
void runSdkBatch(asio::io_context& io, InFlightRun& run, int requests) {
  run.remaining = requests;
  for (int i = 0; i < kInFlight; ++i) {
    asio::co_spawn(io, sdkWorker(run), [](std::exception_ptr error) { failOn("SDK", error); });
  }
  io.run();
  io.restart();
}

void SdkInFlight(benchmark::State& state) {
  asio::io_context io(1);
  InFlightRun run;
  runRawBatch(kInFlight);
  runSdkBatch(io, run, kInFlight);
  Tally raw;
  Tally sdk;
  for (auto _ : state) {
    const Stopwatch rawWatch;
    runRawBatch(kBatch);
    rawWatch.addTo(raw, kBatch);
    const Stopwatch sdkWatch;
    runSdkBatch(io, run, kBatch);
    sdkWatch.addTo(sdk, kBatch);
  }
  report(state, "raw", raw);
  report(state, "sdk", sdk);
  state.counters["resuming_threads"] = static_cast<double>(run.resumedOn.size());
  state.counters["process_threads"] = processThreads();
}

// Short repetitions in random interleaved order (see main).
constexpr int kRepetitions = 12;
BENCHMARK(SdkSequential)->Repetitions(kRepetitions)->MinTime(0.3)->UseRealTime();
BENCHMARK(SdkSequentialLocal)->Repetitions(kRepetitions)->MinTime(0.3)->UseRealTime();
BENCHMARK(EngineSequential)->Repetitions(kRepetitions)->MinTime(0.3)->UseRealTime();
BENCHMARK(RawElsewhereSequential)->Repetitions(kRepetitions)->MinTime(0.3)->UseRealTime();
BENCHMARK(SdkInFlight)->Repetitions(kRepetitions)->MinTime(0.3)->UseRealTime();


// The median over the repetitions of the contender's time per request over raw libcurl's.
double ratio(const vornik::bench::RatioReporter& reporter, const std::string& benchmark) {
  return reporter.medianOf(benchmark, [](const vornik::bench::RatioReporter::Counters& counters) {
    return vornik::bench::RatioReporter::get(counters, "sdk_us") / vornik::bench::RatioReporter::get(counters, "raw_us");
  });
}

}  // namespace

int main(int argc, char** argv) {
  // The server first: fork() is only safe while this is the only thread.
  startServer();
  std::signal(SIGPIPE, SIG_IGN);
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) fail("curl_global_init");
  platform::net::HttpEngine::shared().setExtraCaFile(testing::TestCertificateAuthority::shared().caCertificateFile());

  vornik::bench::RatioReporter reporter;
  vornik::bench::runInterleaved(argc, argv, reporter);
  stopServer();

  std::printf("\nPer request, median of the repetitions: wall us / client CPU us (in the kernel) / server CPU us / "
              "client context switches\n");
  std::printf("  %-42s %-41s %-41s %s\n", "contender", "raw libcurl", "contender", "ratio");
  const struct {
    const char* benchmark;
    const char* contender;
  } rows[] = {
      {"SdkSequential", "SDK client, task on the I/O dispatcher"},
      {"SdkSequentialLocal", "SDK client, on this thread's io_context"},
      {"EngineSequential", "engine alone, on this thread's io_context"},
      {"RawElsewhereSequential", "raw libcurl on another thread"},
      {"SdkInFlight", "SDK client, 64 coroutines in flight"},
  };
  for (const auto& row : rows) {
    auto side = [&](const char* name) {
      const std::string prefix(name);
      const auto of = [&](const char* counter) { return reporter.medianOfCounter(row.benchmark, prefix + counter); };
      std::printf("%7.1f / %6.1f (%6.1f) / %6.1f / %4.1f    ", of("_us"), of("_client_cpu_us"), of("_client_kernel_us"),
                  of("_server_cpu_us"), of("_switches"));
    };
    std::printf("  %-42s ", row.contender);
    side("raw");
    side("sdk");
    std::printf("%.3f\n", ratio(reporter, row.benchmark));
  }
  std::printf("64 in flight: the SDK's coroutines resumed on %.0f thread(s), the engine's thread drove the transfers; "
              "the client process had %.0f threads in all, with those of the sequential runs\n",
              reporter.medianOfCounter("SdkInFlight", "resuming_threads"),
              reporter.medianOfCounter("SdkInFlight", "process_threads"));
  std::printf("Requests sent once more after a dropped connection: raw libcurl %d, SDK and engine %d\n", gRawRetries.load(),
              gSdkRetries.load());
  std::printf("ratio http_sequential %.3f\n", ratio(reporter, "SdkSequential"));
  std::printf("ratio http_64_in_flight %.3f\n", ratio(reporter, "SdkInFlight"));
  // What the SDK adds beyond the two thread hand-offs that any engine on a thread of its own pays.
  std::printf("ratio http_sequential_over_raw_elsewhere %.3f\n",
              ratio(reporter, "SdkSequential") / ratio(reporter, "RawElsewhereSequential"));
  benchmark::Shutdown();
  return 0;
}
