#include "vornik/platform/dispatch/ThreadOwner.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <pthread.h>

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
#include "vornik/platform/foundation/ForkedChild.h"
#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform::dispatch {
namespace {

// How long the stop waits, in all, for owned threads to end.
constexpr std::chrono::seconds kStopWait{2};

struct OwnedThread {
  std::string name;
  std::function<void()> requestStop;
  std::thread thread;
  // All guarded by Registry::mutex.
  bool returned = false;   // its body returned: it is ending (join it) or parked
  bool ended = false;      // its body returned and it is ending: join it
  bool abandoned = false;  // nobody will join it: it parks when its body returns
};

enum class Phase { running, stopping, stopped };

// Steps run on the stopping thread once the threads ended or were left (see whenStopped).
using StopSteps = std::vector<std::function<void()>>;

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
  StopSteps afterStop;      // guarded by mutex
  bool stepsTaken = false;  // guarded by mutex: the stop has begun running afterStop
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
  self->returned = true;
  owned.changed.notify_all();
  if (!self->abandoned) {
    self->ended = true;
    return;
  }
  for (;;) owned.never.wait(lock);
}

// A forked child has none of the parent's threads: it forgets them without touching them (their
// std::thread objects stay joinable for ever, so they are never destroyed) and counts as stopped.
// The registry's condition variables are made anew: the parent's waiters are not in the child,
// and a broadcast would wait for them. A child of a process that never used the libraries keeps
// them as they are: nothing of theirs can be held.
void lockForFork() { registry().mutex.lock(); }
void unlockInParent() { registry().mutex.unlock(); }
void forgetThreadsInChild() {
  auto& owned = registry();
  if (!platform::detail::enterForkedChild()) {
    owned.mutex.unlock();
    return;
  }
  new std::vector<std::shared_ptr<OwnedThread>>(std::move(owned.threads));  // leaked on purpose
  owned.threads = {};
  owned.afterStop.clear();
  owned.stepsTaken = true;
  new (&owned.changed) std::condition_variable();
  new (&owned.never) std::condition_variable();
  owned.phase = Phase::stopped;
  shuttingDown.store(true, std::memory_order_release);
  owned.mutex.unlock();
}

// Once per process, when the library is loaded: OpenSSL without its own exit handler before any
// use of OpenSSL by the libraries (the first initialisation decides; a thread that the stop left
// running may still use OpenSSL while the process exits), and the fork handler that tells a
// forked child before any lock of the libraries can be taken.
const bool processSetUp = [] {
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS |
                          OPENSSL_INIT_ADD_ALL_DIGESTS | OPENSSL_INIT_NO_ATEXIT,
                      nullptr);
  (void)registry();
  ::pthread_atfork(&lockForFork, &unlockInParent, &forgetThreadsInChild);
  return true;
}();

}  // namespace

void initialiseProcessLibraries() {
  static const bool initialised = [] {
    // OpenSSL was initialised without its exit handler when the library was loaded (processSetUp).
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Registered after the libraries' own exit handlers, so it runs before them.
    std::atexit([] { shutdown(); });
    return true;
  }();
  (void)initialised;
}

bool startOwnedThread(std::string threadName, std::string name, std::function<void()> body,
                      std::function<void()> requestStop) {
  if (isForkedChild()) return false;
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
    // Named before this returns; shown by ps, top, debuggers and /proc/<pid>/task/*/comm.
    (void)::pthread_setname_np(record->thread.native_handle(), threadName.substr(0, 15).c_str());
  }
  for (auto& each : ended) each->thread.join();
  return true;
}

void parkWhenDone() noexcept {
  if (currentThread == nullptr) return;
  auto& owned = registry();
  const std::lock_guard lock(owned.mutex);
  currentThread->abandoned = true;
}

void whenStopped(std::function<void()> step) {
  auto& owned = registry();
  {
    const std::lock_guard lock(owned.mutex);
    if (!owned.stepsTaken) {
      owned.afterStop.push_back(std::move(step));
      return;
    }
  }
  step();
}

void shutdown() noexcept {
  auto& owned = registry();
  std::unique_lock lock(owned.mutex);
  // An owned thread that stops everything cannot wait for itself: it parks once its work returns.
  OwnedThread* const self = currentThread;
  if (self != nullptr) self->abandoned = true;
  if (owned.phase != Phase::running) {
    // Called again by the stop itself (from a requestStop or a step), or done already: nothing to
    // wait for.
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
    if (&each == self) continue;
    owned.changed.wait_until(lock, deadline, [&each] { return each.returned; });
    if (!each.ended) {
      each.abandoned = true;  // parked, or parks once its work returns
      continue;
    }
    if (!each.thread.joinable()) continue;
    lock.unlock();
    each.thread.join();
    lock.lock();
  }
  StopSteps steps;
  steps.swap(owned.afterStop);
  owned.stepsTaken = true;
  lock.unlock();
  // What is still open on the stopped threads ends here, on this thread.
  for (auto& step : steps) {
    try {
      step();
    } catch (...) {
      reportDroppedFailure("finishing after the stop", std::current_exception());
    }
  }
  lock.lock();
  owned.phase = Phase::stopped;
  owned.changed.notify_all();
}

bool isShuttingDown() noexcept { return shuttingDown.load(std::memory_order_acquire); }

bool isForkedChild() noexcept { return platform::detail::isForkedChild(); }

const char* forkedChildMessage() noexcept {
  return "This process is a child made by fork() after its parent began using the Vornik libraries: a "
         "forked child calls exec() before using them";
}

void refuseInForkedChild() {
  if (isForkedChild()) throw IllegalStateException(std::string(forkedChildMessage()));
}

}  // namespace vornik::platform::dispatch

// Named by the static library's link options (platform/CMakeLists.txt): a program that links it
// statically keeps this unit, and with it the set-up above, whatever it calls first.
extern "C" const bool vornik_platform_process_set_up = vornik::platform::dispatch::processSetUp;
