#include "vornik/platform/webkit/WebEngineThread.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "vornik/platform/dispatch/DroppedFailures.h"
#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::platform::webkit {
namespace {

thread_local bool onEngineThread = false;

// The folder of the file that holds this code: the platform library, or the program that links
// it statically (tests), whose own path the loader does not record.
std::filesystem::path folderOfThisCode() {
  Dl_info info{};
  link_map* map = nullptr;
  static const int anchor = 0;
  if (dladdr1(&anchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) return {};
  std::error_code error;
  std::filesystem::path file = map->l_name != nullptr && map->l_name[0] != '\0'
                                   ? std::filesystem::path(map->l_name)
                                   : std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || file.empty()) return {};
  return std::filesystem::absolute(file, error).parent_path();
}

// The module beside this code, loaded once; null when there is none or it cannot be used. It is
// never unloaded: its code runs until the process ends.
module::Engine* loadModule() {
  const auto folder = folderOfThisCode();
  if (folder.empty()) return nullptr;
  const auto file = folder / module::kFileName;
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return nullptr;  // built or installed without WebKitGTK
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  const char* failure = handle == nullptr ? dlerror() : nullptr;
  auto* entry = handle != nullptr ? reinterpret_cast<module::EntryPoint>(dlsym(handle, module::kEntryPointName)) : nullptr;
  module::Engine* engine = entry != nullptr ? entry(module::kInterfaceVersion) : nullptr;
  if (engine == nullptr) {
    const std::string reason = failure != nullptr ? failure : "it is not the module of this build";
    reportDroppedFailure("loading the web engine module " + file.string(),
                         std::make_exception_ptr(std::runtime_error(reason)));
  }
  return engine;
}

class EngineThread;
EngineThread& engineThread();
void stopEngineAtExit();

// GTK is set up on this thread, which then runs the default GLib main context until it stops.
// Started through the thread owner, whose shutdown (also run at exit) stops it. The object is
// leaked: the thread may still run while static destructors do.
//
// When the process exits, the thread leaves its loop and parks before the exit handlers of the
// libraries it uses run: otherwise it could go on dispatching engine events into objects that
// those tear down. Exit handlers run in the reverse order of their registration, so the stop is
// registered again after each set-up step on this thread (GTK's, then WebKit's at its first view);
// the first run of it does the work. The thread then parks for good instead of ending, so that no
// thread-exit clean-up of those libraries runs after their exit handlers tore them down (it could
// wait for ever on what they freed); the owner's stop waits, within its bound, until it parked,
// but never joins it.
//
// Work is queued here rather than in the engine's main context, so that work that never runs
// because the engine stopped is destroyed, which tells whoever waits for it.
class EngineThread {
 public:
  EngineThread() {
    module_ = loadModule();
    bool started = false;
    if (module_ != nullptr) {
      try {
        started = dispatch::startOwnedThread("vornik-web", "web engine", [this] { run(); }, [this] { requestStop(); });
      } catch (const std::system_error&) {
        started = false;
      }
    }
    if (!started) available_ = false;
  }

  bool available() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return available_.has_value(); });
    return *available_;
  }

  bool stopping() const noexcept { return stopping_.load(std::memory_order_acquire); }

  bool post(std::function<void()> work) {
    if (dispatch::isShuttingDown()) return false;
    {
      const std::lock_guard lock(mutex_);
      if (stopping()) return false;
      queue_.push_back(std::move(work));
    }
    module_->post(runNext, this);
    return true;
  }

  module::Engine& module() { return *module_; }

  void whenStopped(std::function<void()> step) {
    {
      const std::lock_guard lock(mutex_);
      if (!stopped_) {
        stopSteps_.push_back(std::move(step));
        return;
      }
    }
    runStep(step);
  }

  // Makes the thread leave its loop and returns at once; the owner's stop waits for it to park.
  void requestStop() {
    {
      const std::lock_guard lock(mutex_);
      if (stopping_.exchange(true, std::memory_order_acq_rel)) return;
    }
    if (module_ != nullptr) module_->wakeup();  // ends an iteration that waits for events
  }

 private:
  void run() {
    onEngineThread = true;
    const bool opened = module_->open();
    if (opened) std::atexit(stopEngineAtExit);
    {
      const std::lock_guard lock(mutex_);
      available_ = opened;
    }
    changed_.notify_all();
    if (!opened) return;
    dispatch::parkWhenDone();
    while (!stopping()) module_->iterate();
    std::deque<std::function<void()>> unrun;
    std::vector<std::function<void()>> steps;
    {
      const std::lock_guard lock(mutex_);
      unrun.swap(queue_);
      steps.swap(stopSteps_);
      stopped_ = true;
    }
    unrun.clear();  // wakes the callers that wait for them
    for (const auto& step : steps) runStep(step);
  }

  static void runStep(const std::function<void()>& step) {
    try {
      step();
    } catch (...) {
      reportDroppedFailure("answering what the web engine left open at its stop", std::current_exception());
    }
  }

  static void runNext(void* self) {
    auto& thread = *static_cast<EngineThread*>(self);
    std::function<void()> work;
    {
      const std::lock_guard lock(thread.mutex_);
      // Work dropped by the stop leaves its wake-up behind; work queued since runs on its own.
      if (thread.queue_.empty() || thread.stopping()) return;
      work = std::move(thread.queue_.front());
      thread.queue_.pop_front();
    }
    work();
  }

  module::Engine* module_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<bool> available_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::function<void()>> stopSteps_;  // guarded by mutex_
  bool stopped_ = false;                          // guarded by mutex_: the thread has left its loop
  std::atomic<bool> stopping_{false};
};

EngineThread& engineThread() {
  static NoDestructor<EngineThread> thread;
  return *thread;
}

// The whole stop, which waits (within its own bound) until the engine thread parked; when the
// owner's stop ran already, it returns at once.
void stopEngineAtExit() { dispatch::shutdown(); }

// What a caller of runOnWebEngine waits for. The work holds it; destroyed unrun, it answers that.
struct Waited {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<bool> ran;
  std::exception_ptr error;

  void answer(bool hasRun, std::exception_ptr raised = nullptr) {
    const std::lock_guard lock(mutex);
    if (ran) return;
    ran = hasRun;
    error = std::move(raised);
    changed.notify_all();
  }
};

class DroppedUnrun {
 public:
  explicit DroppedUnrun(std::shared_ptr<Waited> waited) : waited_(std::move(waited)) {}
  DroppedUnrun(const DroppedUnrun&) = delete;
  DroppedUnrun& operator=(const DroppedUnrun&) = delete;
  ~DroppedUnrun() { waited_->answer(false); }

 private:
  std::shared_ptr<Waited> waited_;
};

}  // namespace

bool webEngineAvailable() {
  if (dispatch::isForkedChild()) return false;
  return onEngineThread || engineThread().available();
}

bool postToWebEngine(std::function<void()> work) {
  if (!webEngineAvailable()) return false;
  return engineThread().post(std::move(work));
}

bool runOnWebEngine(const std::function<void()>& work) {
  if (dispatch::isForkedChild()) return false;
  if (onEngineThread) {
    work();
    return true;
  }
  auto waited = std::make_shared<Waited>();
  auto guard = std::make_shared<DroppedUnrun>(waited);
  const bool posted = postToWebEngine([&work, waited, guard] {
    try {
      work();
      waited->answer(true);
    } catch (...) {
      waited->answer(true, std::current_exception());
    }
  });
  guard.reset();  // the queued work holds the only one now
  if (!posted) return false;
  std::unique_lock lock(waited->mutex);
  waited->changed.wait(lock, [&waited] { return waited->ran.has_value(); });
  if (waited->error) std::rethrow_exception(waited->error);
  return *waited->ran;
}

bool isWebEngineThread() noexcept { return onEngineThread && !dispatch::isForkedChild(); }

bool webEngineStopping() noexcept { return dispatch::isForkedChild() || engineThread().stopping(); }

void whenWebEngineStopped(std::function<void()> step) {
  if (dispatch::isForkedChild()) return;
  engineThread().whenStopped(std::move(step));
}

void keepUndestroyed(const void* object) {
  if (dispatch::isForkedChild()) return;  // left leaked: a thread of the parent may hold the lock
  struct Kept {
    std::mutex mutex;
    std::vector<const void*> objects;
  };
  static NoDestructor<Kept> kept;
  const std::lock_guard lock(kept->mutex);
  kept->objects.push_back(object);
}

module::Engine& webEngineModule() { return engineThread().module(); }

void stopWebEngineFirstAtExit() { std::atexit(stopEngineAtExit); }

}  // namespace vornik::platform::webkit
