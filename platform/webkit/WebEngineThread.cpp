#include "vornik/platform/webkit/WebEngineThread.h"
#include "vornik/platform/foundation/NoDestructor.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace vornik::platform::webkit {
namespace {

thread_local bool onEngineThread = false;

// GTK is set up on this thread, which then runs the default GLib main context for good. The
// object is leaked: the thread may still run while static destructors do.
class EngineThread {
 public:
  EngineThread() : thread_([this] { run(); }) { thread_.detach(); }

  bool available() {
    std::unique_lock lock(mutex_);
    started_.wait(lock, [this] { return available_.has_value(); });
    return *available_;
  }

 private:
  void run() {
    onEngineThread = true;
    // GTK would otherwise switch the whole process to the user's locale, changing how every
    // other part of the process formats and parses numbers.
    gtk_disable_setlocale();
    const bool opened = gtk_init_check();
    {
      const std::lock_guard lock(mutex_);
      available_ = opened;
    }
    started_.notify_all();
    if (!opened) return;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);  // never quits
  }

  std::mutex mutex_;
  std::condition_variable started_;
  std::optional<bool> available_;
  std::thread thread_;
};

EngineThread& engineThread() {
  static NoDestructor<EngineThread> thread;
  return *thread;
}

gboolean runWork(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void deleteWork(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool webEngineAvailable() { return onEngineThread || engineThread().available(); }

bool postToWebEngine(std::function<void()> work) {
  if (!webEngineAvailable()) return false;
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

}  // namespace vornik::platform::webkit
