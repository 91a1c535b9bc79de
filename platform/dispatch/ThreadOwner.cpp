#include "vornik/platform/dispatch/ThreadOwner.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::platform::dispatch {
namespace {

struct OwnedThread {
  std::string name;
  std::function<void()> requestStop;
  std::thread thread;
};

struct Registry {
  std::mutex mutex;
  std::vector<OwnedThread> threads;
};

Registry& registry() {
  static NoDestructor<Registry> instance;
  return *instance;
}

std::atomic<bool> shuttingDown{false};

}  // namespace

void initialiseProcessLibraries() {
  static const bool initialised = [] {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS |
                            OPENSSL_INIT_ADD_ALL_DIGESTS,
                        nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Registered after the libraries' own exit handlers, so it runs before them.
    std::atexit([] { shutdown(); });
    return true;
  }();
  (void)initialised;
}

bool startOwnedThread(std::string name, std::function<void()> body, std::function<void()> requestStop) {
  initialiseProcessLibraries();
  auto& owned = registry();
  const std::lock_guard lock(owned.mutex);
  if (shuttingDown.load(std::memory_order_acquire)) return false;
  owned.threads.push_back({std::move(name), std::move(requestStop), std::thread(std::move(body))});
  return true;
}

void shutdown() noexcept {
  if (shuttingDown.exchange(true, std::memory_order_acq_rel)) return;
  std::vector<OwnedThread> threads;
  {
    const std::lock_guard lock(registry().mutex);
    threads.swap(registry().threads);
  }
  for (auto it = threads.rbegin(); it != threads.rend(); ++it) {
    if (it->requestStop) it->requestStop();
    if (it->thread.get_id() == std::this_thread::get_id()) {
      it->thread.detach();
    } else if (it->thread.joinable()) {
      it->thread.join();
    }
  }
}

bool isShuttingDown() noexcept { return shuttingDown.load(std::memory_order_acquire); }

}  // namespace vornik::platform::dispatch
