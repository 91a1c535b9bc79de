// A host program that ends while the platform library's threads are busy, run by the process-exit
// tests. It links only the SDK's platform library and OpenSSL: nothing that sets OpenSSL up before
// main, so the first use of OpenSSL happens on whichever thread the scenario picks.
//
//   vornik-exit-child <scenario> <container folder> <seed>
//
// Exit status 0 when the scenario ran to its end; 77 when it needs the web engine and there is
// none; 1 (with a message on standard error) when a check failed. A crash shows as a signal.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/authservices/Authorization.h"
#include "vornik/platform/authservices/AuthorizationController.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/localauth/AuthenticationContext.h"
#include "vornik/platform/localauth/AuthenticationDevice.h"
#include "vornik/platform/security/Keychain.h"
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
  if (dispatch::startOwnedThread("late", [ran] { ran->store(true); }, {})) fail("a thread started after shutdown");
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

int run(const std::string& scenario, std::mt19937& random) {
  auto pause = [&random](int from, int to) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(from, to)(random)));
  };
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
  if (scenario == "shutdown-before-use") {
    dispatch::shutdown();
    checkEverythingStopped(0);
    return 0;
  }
#ifdef VORNIK_EXIT_CHILD_WEB_ENGINE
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
  if (scenario == "web-engine") return 77;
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
