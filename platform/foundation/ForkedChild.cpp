#include "vornik/platform/foundation/ForkedChild.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "vornik/platform/foundation/ProcessSetting.h"

namespace vornik::platform::detail {
namespace {

// Sequentially consistent: the store comes before the caller's lock in every thread's view, so a
// child that inherits the lock held also inherits the mark.
std::atomic<bool> librariesUsed{false};
std::atomic<bool> forkedChild{false};

// The mutexes that keepFreeAcrossFork() was given. Never destroyed.
struct FreeAcrossFork {
  std::mutex mutex;
  std::vector<std::mutex*> kept;  // guarded by mutex
};

FreeAcrossFork& freeAcrossFork();

void lockKeptForFork() {
  auto& all = freeAcrossFork();
  all.mutex.lock();
  for (std::mutex* each : all.kept) each->lock();
}

void unlockKeptAfterFork() {
  auto& all = freeAcrossFork();
  for (std::mutex* each : all.kept) each->unlock();
  all.mutex.unlock();
}

FreeAcrossFork& freeAcrossFork() {
  static auto* instance = [] {
    auto* made = new FreeAcrossFork();
    ::pthread_atfork(&lockKeptForFork, &unlockKeptAfterFork, &unlockKeptAfterFork);
    return made;
  }();
  return *instance;
}

// Registered when the library is loaded, before any fork handler that the libraries register
// later: those run their preparation first, and may wait for work that reads a setting.
const bool freeAcrossForkRegistered = (freeAcrossFork(), true);

}  // namespace

void keepFreeAcrossFork(std::mutex& mutex) {
  auto& all = freeAcrossFork();
  const std::lock_guard lock(all.mutex);
  all.kept.push_back(&mutex);
}

bool isForkedChild() noexcept {
  if (!librariesUsed.load(std::memory_order_relaxed)) librariesUsed.store(true);
  return forkedChild.load(std::memory_order_relaxed);
}

bool enterForkedChild() noexcept {
  if (librariesUsed.load()) forkedChild.store(true);
  return forkedChild.load();
}

void writeLineToStandardError(std::string_view line) noexcept {
  try {
    std::string text(line);
    text += '\n';
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t done = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) return;
      written += static_cast<std::size_t>(done);
    }
  } catch (...) {
    // Out of memory: the line is lost.
  }
}

}  // namespace vornik::platform::detail
