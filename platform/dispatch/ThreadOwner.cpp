#include "vornik/platform/dispatch/ThreadOwner.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "vornik/platform/dispatch/DroppedFailures.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::platform::dispatch {
namespace {

// How long the stop waits, in all, for owned threads to end.
constexpr std::chrono::seconds kStopWait{2};

struct OwnedThread {
  std::string name;
  std::function<void()> requestStop;
  std::thread thread;
  // Both guarded by Registry::mutex.
  bool ended = false;      // its body returned and it is ending: join it
  bool abandoned = false;  // nobody will join it: it parks when its body returns
};

enum class Phase { running, stopping, stopped };

// Never destroyed: the stop runs among the exit handlers, after the destructors of statics made
// later than it, and parked threads keep their records.
struct Registry {
  std::mutex mutex;
  std::condition_variable changed;
  std::condition_variable never;  // what parked threads wait on
  // Guarded by mutex. Only a running registry adds or removes records, so the stop may walk
  // `threads` with the mutex released while it waits or joins.
  std::vector<std::shared_ptr<OwnedThread>> threads;
  Phase phase = Phase::running;
  std::thread::id stopper;
};

Registry& registry() {
  static NoDestructor<Registry> instance;
  return *instance;
}

std::atomic<bool> shuttingDown{false};
thread_local OwnedThread* currentThread = nullptr;

void runOwned(const std::shared_ptr<OwnedThread>& self, std::function<void()> body) {
  currentThread = self.get();
  try {
    std::function<void()> work = std::move(body);  // its captures die before the thread parks or ends
    work();
  } catch (...) {
    reportDroppedFailure(self->name, std::current_exception());
  }
  auto& owned = registry();
  std::unique_lock lock(owned.mutex);
  if (!self->abandoned) {
    self->ended = true;
    owned.changed.notify_all();
    return;
  }
  for (;;) owned.never.wait(lock);
}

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
  std::vector<std::shared_ptr<OwnedThread>> ended;
  {
    const std::lock_guard lock(owned.mutex);
    if (owned.phase != Phase::running) return false;
    // Threads that ended on their own (one per prompt, say) are joined here rather than piling up.
    std::erase_if(owned.threads, [&ended](std::shared_ptr<OwnedThread>& each) {
      if (!each->ended) return false;
      ended.push_back(std::move(each));
      return true;
    });
    auto record = std::make_shared<OwnedThread>();
    record->name = std::move(name);
    record->requestStop = std::move(requestStop);
    owned.threads.push_back(record);
    try {
      record->thread = std::thread(runOwned, record, std::move(body));
    } catch (...) {
      owned.threads.pop_back();
      throw;
    }
  }
  for (auto& each : ended) each->thread.join();
  return true;
}

void parkWhenDone() noexcept {
  if (currentThread == nullptr) return;
  auto& owned = registry();
  const std::lock_guard lock(owned.mutex);
  currentThread->abandoned = true;
  owned.changed.notify_all();
}

void shutdown() noexcept {
  auto& owned = registry();
  std::unique_lock lock(owned.mutex);
  // An owned thread that stops everything cannot wait for itself.
  if (currentThread != nullptr) {
    currentThread->abandoned = true;
    owned.changed.notify_all();
  }
  if (owned.phase != Phase::running) {
    // Called again by the stop itself (from a requestStop), or done already: nothing to wait for.
    if (owned.stopper == std::this_thread::get_id() || owned.phase == Phase::stopped) return;
    owned.changed.wait(lock, [&owned] { return owned.phase == Phase::stopped; });
    return;
  }
  owned.phase = Phase::stopping;
  owned.stopper = std::this_thread::get_id();
  shuttingDown.store(true, std::memory_order_release);
  const auto& threads = owned.threads;
  lock.unlock();

  for (auto it = threads.rbegin(); it != threads.rend(); ++it) {
    if (!(*it)->requestStop) continue;
    try {
      (*it)->requestStop();
    } catch (...) {
      reportDroppedFailure("stopping an owned thread", std::current_exception());
    }
  }

  const auto deadline = std::chrono::steady_clock::now() + kStopWait;
  lock.lock();
  for (auto it = threads.rbegin(); it != threads.rend(); ++it) {
    OwnedThread& each = **it;
    owned.changed.wait_until(lock, deadline, [&each] { return each.ended || each.abandoned; });
    if (!each.ended) {
      each.abandoned = true;
      continue;
    }
    if (!each.thread.joinable()) continue;
    lock.unlock();
    each.thread.join();
    lock.lock();
  }
  owned.phase = Phase::stopped;
  owned.changed.notify_all();
}

bool isShuttingDown() noexcept { return shuttingDown.load(std::memory_order_acquire); }

}  // namespace vornik::platform::dispatch
