// A host program that ends while the platform library's threads are busy, run by the process-exit
// tests. It links only the SDK's platform and native-utilities libraries and OpenSSL: nothing of
// its own sets OpenSSL up before main, so the first use of OpenSSL is whichever the scenario picks.
//
//   vornik-exit-child <scenario> <container folder> <seed>
//
// Exit status 0 when the scenario ran to its end; 77 when it needs the web engine and there is
// none; 1 (with a message on standard error) when a check failed. A crash shows as a signal.
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vornik/native-utils/export/VornikNativeUtilsC.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/authservices/Authorization.h"
#include "vornik/platform/authservices/AuthorizationController.h"
#include "vornik/platform/authservices/WebAuthenticationSession.h"
#include "vornik/platform/crypto/Ed25519.h"
#include "vornik/platform/crypto/Sha256.h"
#include "vornik/platform/crypto/SymmetricKey.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/UUID.h"
#include "vornik/platform/foundation/UserDefaults.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/platform/localauth/AuthenticationContext.h"
#include "vornik/platform/localauth/AuthenticationDevice.h"
#include "vornik/platform/recaptcha/Recaptcha.h"
#include "vornik/platform/security/Keychain.h"
#include "vornik/platform/security/SecureRandom.h"
#ifdef VORNIK_EXIT_CHILD_WEB_ENGINE
#include "vornik/platform/webkit/WebEngineThread.h"
#endif

namespace {

using namespace vornik::platform;
using namespace std::chrono_literals;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::_Exit(1);
}

// OpenSSL work of the kind the libraries do on their threads: random bytes, digests, a signature.
void useOpenSsl(int rounds) {
  unsigned char buffer[64];
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (int i = 0; i < rounds; ++i) {
    if (RAND_bytes(buffer, sizeof buffer) != 1 ||
        EVP_Digest(buffer, sizeof buffer, digest, &size, EVP_sha256(), nullptr) != 1) {
      fail("OpenSSL failed");
    }
  }
}

void signOnce() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const unsigned char message[] = "challenge";
  unsigned char signature[64];
  std::size_t size = sizeof signature;
  if (key == nullptr || context == nullptr || EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(context, signature, &size, message, sizeof message) != 1) {
    fail("signing failed");
  }
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
}

std::size_t threadCount() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// The thread sanitizer starts a thread of its own beside the first one the program starts.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// Threads that libraries loaded with ours start before main (JavaScriptCore has one).
std::size_t threadsAtStart = 0;

// A device whose owner approves every prompt after `promptTime` (or never, when it is empty).
class SlowDevice final : public localauth::AuthenticationDevice {
 public:
  explicit SlowDevice(std::optional<std::chrono::milliseconds> promptTime) : promptTime_(promptTime) {}
  localauth::BiometryType biometryType() const override { return localauth::BiometryType::Face; }
  bool isBiometryEnrolled() const override { return true; }
  bool isPasscodeSet() const override { return true; }
  bool isLocked() const override { return false; }
  std::uint64_t biometryEnrolmentEpoch() const override { return 1; }
  std::optional<localauth::AuthenticationErrorCode> authenticate(localauth::Policy,
                                                                 const localauth::PromptTexts&) override {
    prompts.fetch_add(1);
    if (!promptTime_) {
      for (;;) std::this_thread::sleep_for(1h);
    }
    std::this_thread::sleep_for(*promptTime_);
    return std::nullopt;
  }
  std::atomic<int> prompts{0};

 private:
  std::optional<std::chrono::milliseconds> promptTime_;
};

// Draws random bytes and digests in short steps that post themselves again, as coroutine steps do.
void startOpenSslChains(int chains) {
  static const std::function<void()> step = [] {
    useOpenSsl(50);
    dispatch::ioDispatcher().post(step);
  };
  for (int i = 0; i < chains; ++i) dispatch::ioDispatcher().post(step);
}

// Biometric prompts one after the other; each approval is followed by the work of restoring a key
// pair (a signature, random bytes, a keychain write), on the thread that answers the prompt.
void startPromptChain(int index) {
  localauth::AuthenticationContext context;
  context.evaluatePolicy(localauth::Policy::DeviceOwnerAuthenticationWithBiometrics, "Sign in",
                         [index](bool success, std::optional<Error>) {
                           if (!success) return;  // stopped by the shutdown
                           signOnce();
                           useOpenSsl(20);
                           security::ItemQuery item;
                           item.account = "pair-" + std::to_string(index);
                           item.service = "exit-child";
                           item.valueData = security::Bytes(32, 7);
                           (void)security::itemDelete(item);
                           (void)security::itemAdd(item);
                           startPromptChain(index);
                         });
}

// Passkey ceremonies one after the other: a registration, then sign-ins with the new passkey.
class PasskeyChain final : public authservices::AuthorizationControllerDelegate,
                           public std::enable_shared_from_this<PasskeyChain> {
 public:
  void next() {
    const auto provider = authservices::PlatformPublicKeyCredentialProvider::create("login.example.com");
    const Data challenge("challenge", 9);
    std::shared_ptr<const authservices::AuthorizationRequest> request;
    if (ceremonies_++ % 4 == 0) {
      request = provider->createCredentialRegistrationRequest(challenge, "Ada", Data("user-1", 6));
    } else {
      request = provider->createCredentialAssertionRequest(challenge);
    }
    const auto controller = authservices::AuthorizationController::create({request});
    controller->setDelegate(weak_from_this());
    controller->performRequests();
  }
  void authorizationControllerDidCompleteWithAuthorization(authservices::AuthorizationController&,
                                                           const authservices::Authorization&) override {
    next();
  }
  void authorizationControllerDidCompleteWithError(authservices::AuthorizationController&, const Error&) override {
    // Cancelled by the shutdown, or the store was busy: this chain ends.
  }

 private:
  std::atomic<int> ceremonies_{0};
};

std::vector<std::shared_ptr<PasskeyChain>>& passkeyChains() {
  static auto* chains = new std::vector<std::shared_ptr<PasskeyChain>>();
  return *chains;
}

void startPasskeyChains(int chains) {
  for (int i = 0; i < chains; ++i) {
    passkeyChains().push_back(std::make_shared<PasskeyChain>());
    passkeyChains().back()->next();
  }
}

void installDevice(std::optional<std::chrono::milliseconds> promptTime) {
  localauth::setAuthenticationDevice(std::make_shared<SlowDevice>(promptTime));
}

// After shutdown: no thread of ours is left but `leftBehind`, nothing starts a thread, posted work
// is dropped, and what answers on a thread of its own answers a cancellation.
void checkEverythingStopped(std::size_t leftBehind) {
  const std::size_t expectedThreads = threadsAtStart + leftBehind;
  if (!dispatch::isShuttingDown()) fail("isShuttingDown() is false after shutdown()");
  dispatch::shutdown();  // idempotent
  auto ran = std::make_shared<std::atomic<bool>>(false);
  dispatch::mainDispatcher().post([ran] { ran->store(true); });
  dispatch::ioDispatcher().post([ran] { ran->store(true); });
  if (dispatch::startOwnedThread("late", "late", [ran] { ran->store(true); }, {})) fail("a thread started after shutdown");
  bool replied = false;
  localauth::AuthenticationContext context;
  context.evaluatePolicy(localauth::Policy::DeviceOwnerAuthentication, "Sign in",
                         [&replied](bool success, std::optional<Error> error) {
                           replied = !success && error &&
                                     error->code() ==
                                         static_cast<std::int64_t>(localauth::AuthenticationErrorCode::SystemCancel);
                         });
  if (!replied) fail("a prompt after shutdown did not answer a cancellation");
  if (!kThreadSanitizer && threadCount() != expectedThreads) {
    fail("threads after shutdown: " + std::to_string(threadCount()) + ", expected " + std::to_string(expectedThreads));
  }
  if (ran->load()) fail("work ran after shutdown");
  try {
    async::detail::checkMayBlockOn(dispatch::ioDispatcher());
    fail("blocking on a stopped dispatcher was allowed");
  } catch (const IllegalStateException&) {
  }
}

// Work on every I/O thread that uses OpenSSL for ever: it outlives the stop.
void startEndlessOpenSslWork() {
  for (int i = 0; i < 8; ++i) {
    dispatch::ioDispatcher().post([] {
      for (;;) useOpenSsl(100);
    });
  }
}

// A loopback server that accepts connections and never answers; its port.
int startSilentServer() {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fail("cannot listen on loopback");
  }
  std::thread([listener] {
    for (;;) (void)::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);  // kept open, never answered
  }).detach();
  return ntohs(address.sin_port);
}

asio::awaitable<net::HttpResponse> silentRequest(int port) {
  co_return co_await net::HttpEngine::shared().send(
      net::HttpRequest("GET", "http://127.0.0.1:" + std::to_string(port) + "/never"));
}

// Counts the completions of tasks: each must come exactly once, as a cancellation.
struct Completions {
  std::atomic<int> started{0};
  std::atomic<int> cancelled{0};
  std::atomic<int> other{0};
  std::atomic<int> repeated{0};
  std::mutex mutex;
  std::set<int> seen;

  void record(int id, const std::exception_ptr& error) {
    {
      const std::lock_guard lock(mutex);
      if (!seen.insert(id).second) {
        repeated.fetch_add(1);
        return;
      }
    }
    (error && isCancellation(error) ? cancelled : other).fetch_add(1);
  }
};

// Waits up to `limit` for `done`; fails with `what` when it did not come.
void awaitOrFail(const std::function<bool()>& done, std::chrono::milliseconds limit, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) fail(what);
    std::this_thread::sleep_for(5ms);
  }
}

// A browser that the user has already left through the callback URL when it opens.
class InstantBrowserBackend final : public authservices::WebAuthenticationBackend {
 public:
  struct Browser final : authservices::WebAuthenticationBrowser {
    void close() override {}
    std::shared_ptr<webkit::WebView> webView() const override { return nullptr; }
  };
  std::shared_ptr<authservices::WebAuthenticationBrowser> open(const authservices::WebAuthenticationRequest&,
                                                               Finish finish, LoadObserver) override {
    finish(std::string("app://signed-in"), std::nullopt);
    return std::make_shared<Browser>();
  }
};

class AnyWindow final : public authservices::WebAuthenticationPresentationContextProviding {
 public:
  authservices::PresentationAnchor presentationAnchorForWebAuthenticationSession(
      authservices::WebAuthenticationSession&) override {
    return authservices::Window::create();
  }
};

// Counts the deliveries of one callback-style completion, and whether the stopping thread got the
// component's cancellation answer or a dispatcher thread the outcome itself.
struct Delivery {
  std::atomic<int> calls{0};
  std::atomic<bool> wrongAnswer{false};

  void record(bool onStoppingThread, bool isCancellationAnswer, bool isOutcome) {
    calls.fetch_add(1);
    if (!(onStoppingThread ? isCancellationAnswer : isOutcome)) wrongAnswer.store(true);
  }
  void check(const std::string& what) const {
    if (calls.load() != 1) fail(what + " delivered " + std::to_string(calls.load()) + " times");
    if (wrongAnswer.load()) fail(what + " delivered the wrong answer for its thread");
  }
};

// Holds every thread of both dispatchers until the stop has begun, a little past it, so that what
// is queued behind is dropped by the stop.
void holdDispatchersUntilStop() {
  const int ioThreads = static_cast<int>(std::max(4u, std::thread::hardware_concurrency()));
  auto holding = std::make_shared<std::atomic<int>>(0);
  auto hold = [holding] {
    holding->fetch_add(1);
    while (!dispatch::isShuttingDown()) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(100ms);  // past the stop's request to the threads
  };
  dispatch::mainDispatcher().post(hold);
  for (int i = 0; i < ioThreads; ++i) dispatch::ioDispatcher().post(hold);
  awaitOrFail([&] { return holding->load() == ioThreads + 1; }, 10s, "the dispatchers' threads were not all held");
}

// In a forked child: the libraries count as shut down; every use answers at once.
void useInForkedChild(int port) {
  if (!dispatch::isShuttingDown()) fail("a forked child does not count as shut down");
  std::atomic<bool> ran{false};
  dispatch::ioDispatcher().post([&ran] { ran.store(true); });
  std::atomic<int> answers{0};
  async::runWithCompletion<void>(
      dispatch::ioDispatcher(), []() -> asio::awaitable<void> { co_return; }(),
      [&answers](std::exception_ptr error) {
        if (error && isCancellation(error)) answers.fetch_add(1);
      });
  if (answers.load() != 1) fail("a task in a forked child did not end at once as cancelled");
  try {
    async::runBlocking(dispatch::ioDispatcher(), []() -> asio::awaitable<void> { co_return; }());
    fail("runBlocking ran in a forked child");
  } catch (const IllegalStateException&) {
  }
  try {
    (void)net::HttpEngine::shared().start(
        net::HttpRequest("GET", "http://127.0.0.1:" + std::to_string(port) + "/"),
        [](std::exception_ptr, net::HttpResponse) {});
    fail("an HTTP request was accepted in a forked child");
  } catch (const IllegalStateException& refused) {
    if (std::string(refused.what()).find("forked child") == std::string::npos) {
      fail(std::string("the refusal does not say why: ") + refused.what());
    }
  }
  dispatch::shutdown();  // returns at once
  std::this_thread::sleep_for(20ms);
  if (ran.load()) fail("work posted in a forked child ran");
}

// In a forked child the leak checker sees only the forking thread: what the parent's other
// threads held (their thread-local caches, say) would count as leaked.
std::atomic<bool> inForkedChild{false};

}  // namespace

extern "C" int __lsan_is_turned_off() { return inForkedChild.load() ? 1 : 0; }

namespace {

// Forks after the libraries' threads ran; the child does `child` and exits. The child must end
// at once (within a generous bound) with status 0.
void forkAndWait(const std::function<void()>& child) {
  auto ran = std::make_shared<std::atomic<int>>(0);
  dispatch::ioDispatcher().post([ran] { ran->fetch_add(1); });
  dispatch::mainDispatcher().post([ran] { ran->fetch_add(1); });
  awaitOrFail([&ran] { return ran->load() == 2; }, 10s, "the dispatchers did not run before the fork");
  std::this_thread::sleep_for(30ms);  // the threads wait for work when the process forks
  const pid_t pid = ::fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) {
    inForkedChild.store(true);
    child();
    std::exit(0);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      fail("the forked child did not end");
    }
    std::this_thread::sleep_for(5ms);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("the forked child ended with status " + std::to_string(status));
  }
}

// The libraries' own crypto, C++ and C entries, each made the process's first use of OpenSSL by
// the scenario "crypto-first-<name>".
std::optional<std::function<void()>> firstCryptoCall(const std::string& name) {
  if (name == "sha256") return [] { (void)crypto::sha256(std::vector<std::uint8_t>(8, 1)); };
  if (name == "uuid") return [] { (void)randomUUIDString(); };
  if (name == "random-bytes") {
    return [] {
      std::uint8_t bytes[16];
      if (security::randomCopyBytes(bytes) != security::kStatusSuccess) fail("no random bytes");
    };
  }
  if (name == "symmetric-key") return [] { (void)crypto::SymmetricKey::generate(); };
  if (name == "ed25519") return [] { (void)crypto::Ed25519PrivateKey(); };
  if (name == "c-code-verifier") {
    return [] {
      VornikBytes verifier{nullptr, 0};
      if (!VornikEncryptionManager_generateCodeVerifier(VornikEncryptionManager_shared(), &verifier)) {
        fail("no code verifier");
      }
      VornikFree(verifier.bytes);
    };
  }
  if (name == "c-ed25519-pair") {
    return [] {
      VornikBytes publicKey{nullptr, 0};
      VornikBytes privateKey{nullptr, 0};
      if (!VornikEncryptionManager_generateEd25519KeyPair(VornikEncryptionManager_shared(), &publicKey, &privateKey)) {
        fail("no key pair");
      }
      VornikFree(publicKey.bytes);
      VornikFree(privateKey.bytes);
    };
  }
  return std::nullopt;
}

// What a caller lends to its task: freed as soon as the caller's call returned. The task reads it
// once `release` is set, and records whether it was intact and whether the call had returned.
struct Loan {
  std::atomic<bool> release{false};
  std::atomic<bool> started{false};
  std::atomic<bool> callReturned{false};
  std::atomic<int> read{0};  // 1: intact, 2: changed
  std::atomic<bool> readAfterReturn{false};

  void use(const std::vector<int>& lent) {
    started.store(true);
    while (!release.load()) std::this_thread::sleep_for(1ms);
    if (callReturned.load()) readAfterReturn.store(true);
    read.store(std::accumulate(lent.begin(), lent.end(), 0) == 448 ? 1 : 2);
  }
};

asio::awaitable<void> useLoan(Loan* loan, const std::vector<int>* lent) {
  loan->use(*lent);
  co_return;
}

asio::awaitable<void> stopThenUseLoan(Loan* loan, const std::vector<int>* lent) {
  loan->release.store(true);
  dispatch::shutdown();
  std::this_thread::sleep_for(100ms);  // more work after the stop
  loan->use(*lent);
  co_return;
}

asio::awaitable<void> useLoanOn(dispatch::Dispatcher on, Loan* loan, const std::vector<int>* lent) {
  co_await async::withDispatcher(on, useLoan(loan, lent));
}

// Runs `task(loan, lent)` with runBlocking on the I/O dispatcher from a thread of its own, which
// frees `lent` when runBlocking returned; the stop comes while the task uses the loan, and the
// task ends only after the stop returned. runBlocking must return after the task, as cancelled.
void lendAcrossStop(const std::function<asio::awaitable<void>(Loan*, const std::vector<int>*)>& task) {
  Loan loan;
  std::atomic<int> outcome{0};  // 1: cancelled, 2: otherwise
  std::thread caller([&] {
    auto lent = std::make_unique<std::vector<int>>(64, 7);
    try {
      async::runBlocking(dispatch::ioDispatcher(), task(&loan, lent.get()));
      outcome.store(2);
    } catch (const CancellationException&) {
      outcome.store(1);
    } catch (...) {
      outcome.store(2);
    }
    loan.callReturned.store(true);
    lent.reset();
  });
  awaitOrFail([&] { return loan.started.load(); }, 10s, "the task did not start");
  dispatch::shutdown();
  std::this_thread::sleep_for(200ms);  // room for a runBlocking that returns too early to do so
  loan.release.store(true);
  caller.join();
  awaitOrFail([&] { return loan.read.load() != 0; }, 10s, "the task did not read what its caller lent");
  if (loan.readAfterReturn.load()) fail("the task used what its caller lent after runBlocking returned");
  if (loan.read.load() != 1) fail("the task did not read what its caller lent intact");
  if (outcome.load() != 1) fail("runBlocking did not end with a cancellation");
}

std::set<std::string> threadNames() {
  std::set<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  return names;
}

int run(const std::string& scenario, std::mt19937& random) {
  auto pause = [&random](int from, int to) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(from, to)(random)));
  };
  if (scenario.starts_with("crypto-first-")) {
    // The libraries' own crypto first, on this thread; then OpenSSL work on the I/O threads that
    // outlives the stop's bound.
    const auto call = firstCryptoCall(scenario.substr(std::string("crypto-first-").size()));
    if (!call) fail("unknown scenario " + scenario);
    (*call)();
    startEndlessOpenSslWork();
    pause(250, 350);
    std::exit(0);
  }
  if (scenario == "openssl-on-io") {
    // The main dispatcher first, then the process's first OpenSSL use on the I/O dispatcher.
    dispatch::mainDispatcher().post([] {});
    startOpenSslChains(16);
    pause(50, 150);
    std::exit(0);
  }
  if (scenario == "passkey") {
    installDevice(5ms);
    startPasskeyChains(4);
    pause(50, 150);
    std::exit(0);
  }
  if (scenario == "biometric") {
    installDevice(std::chrono::milliseconds(random() % 20));
    for (int i = 0; i < 6; ++i) startPromptChain(i);
    pause(60, 160);
    std::exit(0);
  }
  if (scenario == "prompt-never-answered") {
    // The exit waits for the prompt only for a bounded time.
    installDevice(std::nullopt);
    auto device = std::static_pointer_cast<SlowDevice>(localauth::currentAuthenticationDevice());
    startPromptChain(0);
    while (device->prompts.load() == 0) std::this_thread::sleep_for(1ms);
    std::exit(0);
  }
  if (scenario == "exit-on-dispatcher") {
    startOpenSslChains(8);
    pause(30, 120);
    dispatch::mainDispatcher().post([] { std::exit(0); });
    for (;;) std::this_thread::sleep_for(1h);
  }
  if (scenario == "shutdown-then-exit") {
    installDevice(3ms);
    dispatch::mainDispatcher().post([] {});
    startOpenSslChains(8);
    startPasskeyChains(2);
    for (int i = 0; i < 2; ++i) startPromptChain(i);
    pause(50, 150);
    dispatch::shutdown();
    checkEverythingStopped(0);
    std::exit(0);
  }
  if (scenario == "shutdown-on-dispatcher") {
    // The main dispatcher's own thread stops everything; it cannot wait for itself, so it is left
    // parked once its handler returns.
    startOpenSslChains(8);
    pause(20, 80);
    std::atomic<bool> stopped{false};
    dispatch::mainDispatcher().post([&stopped] {
      dispatch::shutdown();
      stopped.store(true);
    });
    while (!stopped.load()) std::this_thread::sleep_for(1ms);
    checkEverythingStopped(1);
    std::exit(0);
  }
  if (scenario == "openssl-outlives-stop") {
    // The first OpenSSL use is on I/O threads whose work outlives the stop's bound.
    startEndlessOpenSslWork();
    pause(250, 350);
    std::exit(0);
  }
  if (scenario == "logging-at-exit") {
    // Refused user-defaults writes, each logged, go on on every I/O thread while the process exits.
    // The log lines go nowhere: a crash shows as a signal.
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0 || ::dup2(nowhere, STDERR_FILENO) < 0) fail("cannot silence standard error");
    UserDefaults::setMaximumFileSizeForTesting(16);
    static const std::function<void()> step = [] {
      UserDefaults::withSuiteName("exit-child")->setObject(std::string(64, 'x'), "big");
      dispatch::ioDispatcher().post(step);
    };
    for (int i = 0; i < 8; ++i) dispatch::ioDispatcher().post(step);
    pause(250, 350);
    std::exit(0);
  }
  if (scenario == "cancel-open-work") {
    // Tasks that wait for an answer that never comes, a runBlocking that waits on another thread,
    // and tasks started while the stop runs: every one ends once, as cancelled, by the end of
    // shutdown().
    const int port = startSilentServer();
    auto completions = std::make_shared<Completions>();
    auto start = [completions](int to, const dispatch::Dispatcher& on) {
      const int id = completions->started.fetch_add(1);
      async::runWithCompletion<net::HttpResponse>(
          on, silentRequest(to), [completions, id](std::optional<net::HttpResponse>, std::exception_ptr error) {
            completions->record(id, error);
          });
    };
    // A task that waits for a completion that nobody calls.
    auto startWaiting = [completions](const dispatch::Dispatcher& on) {
      const int id = completions->started.fetch_add(1);
      auto never = []() -> asio::awaitable<void> {
        auto nobody = [](async::CancellableWait<void>::Completion) {};
        co_await async::CancellableWait<void>::wait(nobody);
      };
      async::runWithCompletion<void>(on, never(),
                                     [completions, id](std::exception_ptr error) { completions->record(id, error); });
    };
    for (int i = 0; i < 6; ++i) start(port, i % 2 == 0 ? dispatch::ioDispatcher() : dispatch::mainDispatcher());
    std::atomic<int> blockingEnded{0};
    std::thread blocking([port, &blockingEnded] {
      try {
        (void)async::runBlocking(dispatch::ioDispatcher(), silentRequest(port));
      } catch (const CancellationException&) {
        blockingEnded.store(1);
        return;
      } catch (...) {
      }
      blockingEnded.store(2);
    });
    std::atomic<bool> stopRacing{false};
    std::vector<std::thread> racers;
    for (int i = 0; i < 2; ++i) {
      racers.emplace_back([&, i] {
        const auto on = i == 0 ? dispatch::ioDispatcher() : dispatch::mainDispatcher();
        while (!stopRacing.load() && !dispatch::isShuttingDown()) {
          startWaiting(on);
          std::this_thread::sleep_for(100us);
        }
        for (int more = 0; more < 50; ++more) startWaiting(on);
      });
    }
    pause(300, 500);
    dispatch::shutdown();
    stopRacing.store(true);
    for (auto& racer : racers) racer.join();
    awaitOrFail([&] { return blockingEnded.load() != 0; }, 10s, "runBlocking did not end after shutdown");
    blocking.join();
    if (blockingEnded.load() != 1) fail("runBlocking did not end with a cancellation");
    awaitOrFail([&] { return completions->cancelled.load() + completions->other.load() >= completions->started.load(); },
                10s,
                "completions after shutdown: " + std::to_string(completions->cancelled.load()) + " of " +
                    std::to_string(completions->started.load()));
    if (completions->other.load() != 0 || completions->repeated.load() != 0) {
      fail("completions other than one cancellation each: " + std::to_string(completions->other.load()) + " other, " +
           std::to_string(completions->repeated.load()) + " repeated");
    }
    std::exit(0);
  }
  if (scenario == "completion-at-stop") {
    // Callback-style completions queued behind busy dispatchers when the stop comes: each is still
    // delivered exactly once, as the component's cancellation answer on the stopping thread. One
    // more, asked for after the stop, answers at once on the calling thread.
    const auto stopping = std::this_thread::get_id();
    holdDispatchersUntilStop();
    authservices::setWebAuthenticationBackend(std::make_shared<InstantBrowserBackend>());
    Delivery signIn;
    const auto session = authservices::WebAuthenticationSession::create(
        "https://login.example.com/authorize", std::string("app"),
        [&signIn, stopping](std::optional<std::string> url, std::optional<Error> error) {
          signIn.record(std::this_thread::get_id() == stopping,
                        error && error->domain() == authservices::kWebAuthenticationSessionErrorDomain &&
                            error->code() == static_cast<std::int64_t>(
                                                 authservices::WebAuthenticationSessionErrorCode::CanceledLogin),
                        url == "app://signed-in");
        });
    session->setPresentationContextProvider(std::make_shared<AnyWindow>());
    if (!session->start()) fail("the session did not start");
    Delivery fetches[2];
    auto fetch = [stopping](Delivery& delivery) {
      recaptcha::fetchClient("site-key", [&delivery, stopping](std::exception_ptr error,
                                                               std::shared_ptr<recaptcha::RecaptchaClient> client) {
        bool unavailable = false;
        try {
          if (error) std::rethrow_exception(error);
        } catch (const recaptcha::RecaptchaError& failure) {
          unavailable = failure.code() == recaptcha::RecaptchaErrorCode::Unavailable;
        } catch (...) {
        }
        // The platform has no service: the outcome and the cancellation answer are the same failure.
        delivery.record(std::this_thread::get_id() == stopping, unavailable && !client, unavailable && !client);
      });
    };
    fetch(fetches[0]);
    pause(0, 20);
    dispatch::shutdown();
    signIn.check("the session's completion");
    fetches[0].check("a fetch's completion");
    fetch(fetches[1]);
    fetches[1].check("a fetch's completion after the stop");
    checkEverythingStopped(0);
    std::exit(0);
  }
  if (scenario == "body-past-stop") {
    // The body blocks its I/O thread past the stop's bound, then reads its caller's data.
    lendAcrossStop(&useLoan);
    std::exit(0);
  }
  if (scenario == "stop-in-body") {
    // The body stops everything, then goes on with its caller's data.
    lendAcrossStop(&stopThenUseLoan);
    std::exit(0);
  }
  if (scenario == "child-on-host-pool") {
    // The task awaits a child on a thread pool of the host's, which the stop does not own.
    asio::thread_pool host(1);
    const dispatch::Dispatcher pool(host.get_executor());
    lendAcrossStop([pool](Loan* loan, const std::vector<int>* lent) { return useLoanOn(pool, loan, lent); });
    std::exit(0);
  }
  if (scenario == "fork-exit") {
    // Odd seeds shut down in the child first.
    const bool shutDownFirst = random() % 2 == 1;
    forkAndWait([shutDownFirst] {
      if (shutDownFirst) dispatch::shutdown();
    });
    std::exit(0);
  }
  if (scenario == "fork-use") {
    const int port = startSilentServer();
    startOpenSslChains(4);
    (void)net::HttpEngine::shared();
    forkAndWait([port] { useInForkedChild(port); });
    std::exit(0);
  }
  if (scenario == "thread-names") {
    dispatch::ioDispatcher().post([] {});
    dispatch::mainDispatcher().post([] {});
    (void)net::HttpEngine::shared();
    const auto names = threadNames();
    for (const char* expected : {"vornik-main", "vornik-io-1", "vornik-io-4", "vornik-http"}) {
      if (names.count(expected) == 0) fail(std::string("no thread named ") + expected);
    }
    std::exit(0);
  }
  if (scenario == "shutdown-before-use") {
    dispatch::shutdown();
    checkEverythingStopped(0);
    return 0;
  }
#ifdef VORNIK_EXIT_CHILD_WEB_ENGINE
  if (scenario == "stop-bound") {
    // Work that outlives the stop on the web engine and on the I/O dispatcher: the stop gives up
    // on both within its one bound. Answers the stop's duration in milliseconds on standard output.
    dispatch::mainDispatcher().post([] {});
    if (!webkit::webEngineAvailable()) return 77;
    std::atomic<int> busy{0};
    webkit::postToWebEngine([&busy] {
      busy.fetch_add(1);
      std::this_thread::sleep_for(30s);
    });
    dispatch::ioDispatcher().post([&busy] {
      busy.fetch_add(1);
      std::this_thread::sleep_for(30s);
    });
    awaitOrFail([&busy] { return busy.load() == 2; }, 10s, "the work did not start");
    const auto began = std::chrono::steady_clock::now();
    dispatch::shutdown();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    std::printf("%lld\n", static_cast<long long>(took.count()));
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (scenario == "web-engine") {
    // As in the SDK, the dispatchers run before a web view opens; then work on the engine thread
    // that takes longer than the run is the process's first OpenSSL use.
    dispatch::mainDispatcher().post([] {});
    if (!webkit::webEngineAvailable()) return 77;
    static const std::function<void()> step = [] {
      useOpenSsl(200);
      webkit::postToWebEngine(step);
    };
    for (int i = 0; i < 4; ++i) webkit::postToWebEngine(step);
    webkit::postToWebEngine([] { std::this_thread::sleep_for(300ms); });
    startOpenSslChains(4);
    pause(50, 150);
    std::exit(0);
  }
#else
  if (scenario == "web-engine" || scenario == "stop-bound") return 77;
#endif
  fail("unknown scenario " + scenario);
}

}  // namespace

int main(int argc, char** argv) {
  threadsAtStart = threadCount();
  if (argc != 4) fail("usage: vornik-exit-child <scenario> <container folder> <seed>");
  setApplicationContainerForTesting(argv[2]);
  std::mt19937 random(static_cast<std::mt19937::result_type>(std::stoul(argv[3])));
  return run(argv[1], random);
}
