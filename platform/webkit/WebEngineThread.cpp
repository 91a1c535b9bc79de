#include "vornik/platform/webkit/WebEngineThread.h"
#include "vornik/platform/foundation/NoDestructor.h"

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace vornik::platform::webkit {
namespace {

thread_local bool onEngineThread = false;

// How long the process's exit waits for the engine thread to leave the work it is running.
constexpr std::chrono::seconds kExitWait{2};

class EngineThread;
EngineThread& engineThread();
void stopEngineAtExit();

// GTK is set up on this thread, which then runs the default GLib main context until the process
// exits. The object is leaked: the thread may still run while static destructors do.
//
// When the process exits, the thread leaves its loop and parks before the exit handlers of the
// libraries it uses run, and before static destructors: otherwise it could go on dispatching
// engine events into objects that those tear down. Exit handlers run in the reverse order of their
// registration, so the stop is registered again after each set-up step on this thread (GTK's, then
// WebKit's at its first view); the first run of it does the work. The thread parks rather than
// ends, so that no thread-exit clean-up of those libraries runs beside their exit handlers. Work
// queued after the stop is dropped unrun.
class EngineThread {
 public:
  EngineThread() {
    std::atexit(stopEngineAtExit);  // covers an exit while GTK is being set up
    std::thread([this] { run(); }).detach();
  }

  bool available() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return available_.has_value(); });
    return *available_;
  }

  bool stopping() const noexcept { return stopping_.load(std::memory_order_acquire); }

  // Makes the thread leave its loop and waits, for at most kExitWait, until it parked.
  void stop() {
    if (stopping_.exchange(true, std::memory_order_acq_rel)) return;
    g_main_context_wakeup(nullptr);  // ends an iteration that waits for events
    if (onEngineThread) return;  // the exit runs on the engine thread itself: it cannot wait for itself
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, std::chrono::steady_clock::now() + kExitWait,
                        [this] { return parked_ || available_ == false; });
  }

 private:
  void run() {
    onEngineThread = true;
    // GTK would otherwise switch the whole process to the user's locale, changing how every
    // other part of the process formats and parses numbers.
    gtk_disable_setlocale();
    const bool opened = gtk_init_check();
    if (opened) std::atexit(stopEngineAtExit);
    {
      const std::lock_guard lock(mutex_);
      available_ = opened;
    }
    changed_.notify_all();
    if (!opened && !stopping()) return;
    while (!stopping()) g_main_context_iteration(nullptr, TRUE);
    std::unique_lock lock(mutex_);
    parked_ = true;
    changed_.notify_all();
    for (;;) changed_.wait(lock);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<bool> available_;
  std::atomic<bool> stopping_{false};
  bool parked_ = false;
};

EngineThread& engineThread() {
  static NoDestructor<EngineThread> thread;
  return *thread;
}

void stopEngineAtExit() { engineThread().stop(); }

gboolean runWork(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void deleteWork(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool webEngineAvailable() { return onEngineThread || engineThread().available(); }

bool postToWebEngine(std::function<void()> work) {
  if (!webEngineAvailable() || engineThread().stopping()) return false;
  // An idle source of default priority: sources of one priority run in the order they were added.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runWork, new std::function<void()>(std::move(work)), deleteWork);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  return true;
}

bool runOnWebEngine(const std::function<void()>& work) {
  if (onEngineThread) {
    work();
    return true;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  const bool posted = postToWebEngine([&work, &done] {
    try {
      work();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  if (!posted) return false;
  finished.get();
  return true;
}

bool isWebEngineThread() noexcept { return onEngineThread; }

void stopWebEngineFirstAtExit() { std::atexit(stopEngineAtExit); }

}  // namespace vornik::platform::webkit
