/*
 * A scriptable HTTPS server for tests, built on httplib's SSLServer. Every request of any method
 * and path reaches State::handle, which records it and then answers from that route's queue, then
 * its responder, then the fallback, or with 404. An answer can be delayed, dropped before or in
 * the middle of its body, streamed, chunked or paused halfway. TLS connections are tracked through
 * OpenSSL ex-data in a ConnectionRegistry, so that stop() can shut them down. Shared state sits
 * under one mutex, and `changed` wakes those waiting for requests or for the stop.
 */
#include "vornik/testing/FakeAuthApi.h"

#include <fcntl.h>
#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "vornik/testing/TestSupport.h"

namespace vornik::testing {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Passing both ends makes strings of different lengths compare unequal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Ends the connection under a running handler. The socket is replaced by /dev/null so that the
// server's later reads end at once and its writes vanish, and the descriptor number is never
// closed twice.
void dropConnection(const SSL* ssl, bool reset) {
  // With no SSL object or descriptor there is nothing to drop.
  const int fd = ssl != nullptr ? SSL_get_fd(ssl) : -1;
  if (fd < 0) return;
  if (reset) {
    const linger abort{1, 0};  // close() sends RST
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  } else {
    ::shutdown(fd, SHUT_RDWR);  // FIN, without the TLS close_notify
  }
  // dup2 replaces the socket in one step, so the number never dangles. If /dev/null cannot be
  // opened, only the shutdown or the linger setting takes effect.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, fd);  // closes the connection's socket
    ::close(null);
  }
}

// The most bytes a streamed answer writes in one call.
constexpr std::size_t kChunk = 64 * 1024;

// Worker threads made when a connection finds none idle, up to a maximum: a server that sees few
// connections at a time costs few threads. Each connection holds its worker while it stays open.
class GrowingThreadPool final : public httplib::TaskQueue {
 public:
  // The maximum is at least one worker.
  explicit GrowingThreadPool(std::size_t maximum) : maximum_(std::max<std::size_t>(maximum, 1)) {}
  ~GrowingThreadPool() override = default;

  void enqueue(std::function<void()> job) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      // A worker is added only when queued jobs outnumber idle workers. For example, 2 idle
      // workers and 3 queued jobs add one more, up to the maximum; past it, jobs wait in the
      // queue.
      if (jobs_.size() > idle_ && workers_.size() < maximum_) workers_.emplace_back([this] { work(); });
    }
    wake_.notify_one();
  }

  // A worker leaves only when the queue is empty, so jobs already queued still run before the join
  // returns.
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      shuttingDown_ = true;
    }
    wake_.notify_all();
    // No worker is added once shutting down, so the list is stable here.
    for (auto& worker : workers_) worker.join();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      // idle_ counts the workers waiting here, which is what enqueue compares the queue with.
      wake_.wait(lock, [&] { return !jobs_.empty() || shuttingDown_; });
      --idle_;
      if (jobs_.empty()) return;  // shutting down with nothing left to do
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      // The job runs without the lock, so enqueue and the other workers are not held up while a
      // connection stays open.
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const std::size_t maximum_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool shuttingDown_ = false;
};

// Live TLS connections of a server, so that stop() can end the idle keep-alive ones at once
// instead of waiting for their keep-alive time to pass.
struct ConnectionRegistry {
  std::mutex mutex;
  std::map<const SSL*, int> sockets;  // connection -> its descriptor, while the SSL object lives
};

// Forgets a connection when the library frees its SSL object, which it does before it closes
// the descriptor: while listed, a descriptor is the connection's own.
void forgetConnection(void* ssl, void* registry, CRYPTO_EX_DATA*, int, long, void*) {
  // A null registry is an SSL object that was never registered.
  if (registry == nullptr) return;
  auto& connections = *static_cast<ConnectionRegistry*>(registry);
  std::lock_guard lock(connections.mutex);
  connections.sockets.erase(static_cast<const SSL*>(ssl));
}

int registryIndex() {
  // The index is allocated once, together with the callback that runs when an SSL object is freed.
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &forgetConnection);
  return index;
}

void noteConnection(const SSL* ssl, int where, int) {
  // The info callback fires many times per connection. Only the first handshake start registers
  // it, and the ex-data it sets marks it as done.
  if ((where & SSL_CB_HANDSHAKE_START) == 0 || SSL_get_ex_data(ssl, registryIndex()) != nullptr) return;
  auto* registry = static_cast<ConnectionRegistry*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), registryIndex()));
  if (registry == nullptr) return;
  std::lock_guard lock(registry->mutex);
  SSL_set_ex_data(const_cast<SSL*>(ssl), registryIndex(), registry);
  registry->sockets[ssl] = SSL_get_fd(ssl);
}

}  // namespace

FakeAnswer::FakeAnswer(int status, std::string body, std::string contentType)
    : status(status), body(std::move(body)), contentType(std::move(contentType)) {}

FakeAnswer FakeAnswer::generated(std::size_t size, bool chunked) {
  // The body stays empty; handle() writes generatedSize bytes of 'x'.
  FakeAnswer answer(200, {}, "application/octet-stream");
  answer.generatedSize = size;
  answer.chunked = chunked;
  return answer;
}

FakeAnswer FakeAnswer::dropped(Drop how) {
  // A 64-byte body gives the mid-body drops a half to cut at, after 32 bytes.
  FakeAnswer answer(200, std::string(64, 'x'));
  answer.drop = how;
  return answer;
}

FakeAnswer& FakeAnswer::withHeader(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

FakeAnswer& FakeAnswer::withDelay(std::chrono::milliseconds pause) {
  delay = pause;
  return *this;
}

FakeAnswer& FakeAnswer::withPauseMidBody(std::chrono::milliseconds pause) {
  pauseMidBody = pause;
  return *this;
}

// The first header whose name matches, ignoring case.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

struct FakeAuthApi::State {
  Options options;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread listener;
  std::atomic<bool> listenerDone{false};
  int port = 0;
  ConnectionRegistry connections;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;  // a request arrived, or the server is stopping
  bool stopping = false;
  std::vector<RecordedRequest> received;
  std::map<std::string, std::deque<FakeAnswer>> queued;
  std::map<std::string, Responder> responders;
  Responder fallback;

  // The key is the method and path, such as "POST /submit"; the query is not part of it.
  static std::string routeOf(const std::string& method, const std::string& path) { return method + " " + path; }

  // Sleeps up to `pause`; answers false when the server stopped meanwhile.
  bool pauseFor(std::chrono::milliseconds pause) {
    if (pause.count() <= 0) return true;
    std::unique_lock lock(mutex);
    // Returns early, and answers false, as soon as stop() sets stopping.
    return !changed.wait_for(lock, pause, [&] { return stopping; });
  }

  FakeAnswer answerFor(const RecordedRequest& request) {
    const std::string route = routeOf(request.method, request.path);
    Responder responder;
    {
      std::lock_guard lock(mutex);
      // Queued answers are used one per request, in order; only when a route's queue is empty does
      // its responder or the fallback answer.
      if (auto found = queued.find(route); found != queued.end() && !found->second.empty()) {
        FakeAnswer answer = std::move(found->second.front());
        found->second.pop_front();
        return answer;
      }
      if (auto found = responders.find(route); found != responders.end()) {
        responder = found->second;
      } else {
        responder = fallback;
      }
    }
    // The responder is called after the lock is released, so it may call enqueue or requests()
    // without deadlocking.
    if (responder) return responder(request);
    return FakeAnswer(404, R"({"error":"no scripted answer for )" + route + R"("})");
  }

  void handle(const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    if (const auto mark = request.target.find('?'); mark != std::string::npos) {
      recorded.query = request.target.substr(mark + 1);
    }
    recorded.headers.assign(request.headers.begin(), request.headers.end());
    // httplib adds these for its own bookkeeping; they were not on the wire.
    std::erase_if(recorded.headers, [](const auto& field) {
      return field.first == "REMOTE_ADDR" || field.first == "REMOTE_PORT" || field.first == "LOCAL_ADDR" ||
             field.first == "LOCAL_PORT";
    });
    recorded.body = request.body;
    recorded.remotePort = request.remote_port;
    {
      std::lock_guard lock(mutex);
      received.push_back(recorded);
    }
    // The notification comes after the lock is released, and it wakes waitForRequests.
    changed.notify_all();

    FakeAnswer answer = answerFor(recorded);
    // If the server stops during the delay, the pause ends early and the answer is still produced.
    pauseFor(answer.delay);
    using Drop = FakeAnswer::Drop;
    if (answer.drop == Drop::closeBeforeAnswer || answer.drop == Drop::resetBeforeAnswer) {
      // The 500 status is only for httplib; what it writes goes to /dev/null.
      dropConnection(request.ssl, answer.drop == Drop::resetBeforeAnswer);
      response.status = 500;
      return;
    }

    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    const bool midBodyDrop = answer.drop == Drop::closeMidBody || answer.drop == Drop::resetMidBody;
    // With no streaming feature set, the body is sent whole. An empty content type sets the body
    // alone, and no Content-Type is added from it.
    if (!answer.generatedSize && !midBodyDrop && answer.pauseMidBody.count() <= 0) {
      if (answer.contentType.empty()) {
        response.body = std::move(answer.body);
      } else {
        response.set_content(std::move(answer.body), answer.contentType.c_str());
      }
      return;
    }

    // Streamed body: generated bytes, or the literal body cut in two halves.
    struct Stream {
      FakeAnswer answer;
      std::size_t size;
      bool paused = false;
    };
    // The provider lambda is copied into std::function objects. The shared Stream lets every copy
    // see the same `paused` flag, and its size is the generated size or else the body's length.
    auto stream = std::make_shared<Stream>(Stream{answer, answer.generatedSize.value_or(answer.body.size())});
    const SSL* ssl = request.ssl;
    auto produce = [this, stream, ssl, midBodyDrop](std::size_t offset, httplib::DataSink& sink) {
      // For a 64-byte body, half is 32: offset 0 writes bytes 0..32, the call at offset 32 drops
      // the connection or pauses once and then writes 32..64, and offset 64 ends the stream.
      const std::size_t half = stream->size / 2;
      if (offset >= half) {
        if (midBodyDrop) {
          dropConnection(ssl, stream->answer.drop == FakeAnswer::Drop::resetMidBody);
          return false;
        }
        if (!stream->paused) {
          stream->paused = true;
          // A stop during the pause aborts the response.
          if (!pauseFor(stream->answer.pauseMidBody)) return false;
        }
      }
      if (offset >= stream->size) {
        sink.done();
        return true;
      }
      // Until half is reached, each write ends at half at most, so the cut lands exactly there.
      const std::size_t end = std::min({stream->size, offset + kChunk, offset < half ? half : stream->size});
      if (stream->answer.generatedSize) {
        const std::string bytes(end - offset, 'x');
        return sink.write(bytes.data(), bytes.size());
      }
      return sink.write(stream->answer.body.data() + offset, end - offset);
    };
    const std::string contentType = answer.contentType;
    if (answer.chunked) {
      response.set_chunked_content_provider(contentType, produce);
    } else {
      response.set_content_provider(stream->size, contentType,
                                    [produce](std::size_t offset, std::size_t, httplib::DataSink& sink) mutable {
                                      return produce(offset, sink);
                                    });
    }
  }
};

FakeAuthApi::FakeAuthApi(const TestCertificateAuthority& authority)
    : FakeAuthApi([&] {
        Options options;
        options.identity = authority.serverIdentity();
        return options;
      }()) {}

FakeAuthApi::FakeAuthApi(Options options) : state_(std::make_unique<State>()) {
  // Writing to a peer that has closed then fails with EPIPE instead of ending the test process.
  std::signal(SIGPIPE, SIG_IGN);
  State& s = *state_;
  s.options = std::move(options);
  const TlsIdentity identity = s.options.identity;
  s.server = std::make_unique<httplib::SSLServer>([&identity, &s](SSL_CTX& context) {
    SSL_CTX_set_info_callback(&context, &noteConnection);
    // The context is given the registry and the tracking callback, TLS 1.2 at least, and the
    // certificate chain and matching key. Any failing step leaves the server invalid.
    return SSL_CTX_set_ex_data(&context, registryIndex(), &s.connections) == 1 &&
           SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION) == 1 &&
           SSL_CTX_use_certificate_chain_file(&context, identity.certificateFile.c_str()) == 1 &&
           SSL_CTX_use_PrivateKey_file(&context, identity.keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
           SSL_CTX_check_private_key(&context) == 1;
  });
  if (!s.server->is_valid()) {
    // Clears OpenSSL's error queue so that the failure does not surface later on this thread.
    ERR_clear_error();
    throw std::runtime_error("fake API: cannot load the TLS identity " + identity.certificateFile.string());
  }
  httplib::SSLServer& server = *s.server;
  // Without TCP_NODELAY every small answer waits for the peer's delayed ACK (40 ms).
  server.set_tcp_nodelay(true);
  // Connections are not closed after a small number of requests.
  server.set_keep_alive_max_count(1'000'000);
  const std::size_t threads = s.options.threads;
  // httplib creates its task queue through this factory; `threads` caps the pool.
  server.new_task_queue = [threads] { return new GrowingThreadPool(threads); };
  // The listening socket is the only one made while binding: keep its descriptor to raise the
  // backlog that the library fixes at 5.
  std::atomic<int> listening{-1};
  server.set_socket_options([&listening](int fd) {
    exclusiveListenerOptions(fd);
    // The first descriptor seen is kept; a compare-exchange keeps any later one from replacing it.
    int expected = -1;
    listening.compare_exchange_strong(expected, fd);
  });
  const auto handler = [&s](const httplib::Request& request, httplib::Response& response) { s.handle(request, response); };
  // The ".*" pattern sends every path of these methods to handle().
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);

  if (s.options.port == 0) {
    // Port 0 picks any free port, and the chosen port or a negative value comes back.
    s.port = server.bind_to_any_port(s.options.host);
  } else {
    s.port = server.bind_to_port(s.options.host, s.options.port) ? s.options.port : -1;
  }
  // The earlier callback refers to the local `listening`, which ends with this constructor, so it
  // is replaced before it can be called again.
  server.set_socket_options(exclusiveListenerOptions);
  if (s.port <= 0) {
    throw std::runtime_error("cannot listen on " + s.options.host + ":" + std::to_string(s.options.port) +
                             (s.options.port == 0 ? "" : ": the port is in use or not allowed"));
  }
  // Calling listen() again on a listening socket raises its backlog.
  if (listening >= 0) ::listen(listening, SOMAXCONN);

  // The accept loop runs on its own thread; listenerDone marks that it has ended, even when it
  // ends at once.
  s.listener = std::thread([&s] {
    s.server->listen_after_bind();
    s.listenerDone = true;
  });
  // A stop() that comes before the accept loop runs would be ignored and the join would hang.
  while (!server.is_running() && !s.listenerDone) std::this_thread::yield();
}

// Stopping here ends the listener thread before State is destroyed.
FakeAuthApi::~FakeAuthApi() { stop(); }

int FakeAuthApi::port() const { return state_->port; }

std::string FakeAuthApi::baseUrl() const {
  // Built from the configured host and the bound port, so it also holds when port 0 was asked for.
  return "https://" + state_->options.host + ":" + std::to_string(state_->port);
}

std::string FakeAuthApi::url(std::string_view pathAndQuery) const { return baseUrl() + std::string(pathAndQuery); }

void FakeAuthApi::enqueue(std::string method, std::string path, FakeAnswer answer) {
  std::lock_guard lock(state_->mutex);
  state_->queued[State::routeOf(method, path)].push_back(std::move(answer));
}

void FakeAuthApi::respond(std::string method, std::string path, Responder responder) {
  std::lock_guard lock(state_->mutex);
  state_->responders[State::routeOf(method, path)] = std::move(responder);
}

void FakeAuthApi::respondToOthers(Responder responder) {
  std::lock_guard lock(state_->mutex);
  state_->fallback = std::move(responder);
}

std::vector<RecordedRequest> FakeAuthApi::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

std::size_t FakeAuthApi::requestCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->received.size();
}

bool FakeAuthApi::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  // Also wakes when stop() notifies, but answers true only once `count` requests have been
  // recorded.
  return state_->changed.wait_for(lock, timeout, [&] { return state_->received.size() >= count; });
}

void FakeAuthApi::stop() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    // Only the first call stops; later calls, including the destructor's, return at once.
    if (s.stopping) return;
    s.stopping = true;
  }
  s.changed.notify_all();
  // Ends the accept loop; the shutdowns that follow end connections that are still open.
  s.server->stop();
  {
    // Idle keep-alive connections would otherwise hold their workers for the keep-alive time.
    std::lock_guard lock(s.connections.mutex);
    for (const auto& [ssl, fd] : s.connections.sockets) ::shutdown(fd, SHUT_RDWR);
  }
  // The join comes last, after accepting has ended and the connections have been shut down.
  if (s.listener.joinable()) s.listener.join();
}

}  // namespace vornik::testing
