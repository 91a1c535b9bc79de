// The one thread on which GTK and WebKitGTK run (their GLib main context), and the web engine
// module that holds them, loaded on first use. Everything that touches a page or a browser window
// does so on this thread. Not installed.
#pragma once

#include <functional>

#include "vornik/platform/webkit/WebEngineModule.h"

namespace vornik::platform::webkit {

/// The web engine refuses every call in a forked child (platform/dispatch/ThreadOwner.h), which has
/// no engine thread: whatever it touched could be held by a thread of the parent that the child
/// does not have. Each entry below checks for that first, before any lock.

/// Loads the web engine module, starts the thread on the first call and waits until GTK has tried
/// to open its display; answers whether it could. False, without starting a thread, when the
/// module is not installed or cannot be loaded, or the libraries have shut down, and at once in a
/// forked child. The first answer holds for the life of the process (GTK is set up once).
/// Thread-safe; on the engine thread itself it answers true without waiting.
bool webEngineAvailable();

/// Queues `work` to run on the engine thread, after everything queued before it, and returns at
/// once (also when called on the engine thread). Answers false, and drops `work` unrun, when the
/// engine is not available or has begun to stop (the libraries' shutdown, the process's exit), and
/// at once in a forked child. Work queued before the stop that has not run by then is destroyed
/// unrun, on the engine thread once it has left its loop. `work` must not throw. Thread-safe.
bool postToWebEngine(std::function<void()> work);

/// Runs `work` on the engine thread and waits for it to finish; on the engine thread itself it
/// runs at once. Answers false, without running it, when postToWebEngine refuses it or the engine
/// stops before it ran. An exception `work` raises comes back to the caller. Never call it from
/// work the engine thread waits for. Thread-safe.
bool runOnWebEngine(const std::function<void()>& work);

/// True on the engine thread (never in a forked child).
bool isWebEngineThread() noexcept;

/// True once the engine thread has begun to stop, and in a forked child. Thread-safe.
bool webEngineStopping() noexcept;

/// Runs `step` on the engine thread once it has left its loop for good, after the work that never
/// ran was destroyed: no callback of the engine runs from then on, so what is still open inside it
/// can be answered. Runs it at once, on the calling thread, when the engine thread has got that far
/// already; does nothing in a forked child. Kept for the process: register each kind of step once.
/// `step` must not block; an exception it raises goes to reportDroppedFailure. Thread-safe.
void whenWebEngineStopped(std::function<void()> step);

/// Keeps `object`, made by the module, reachable and undestroyed for the rest of the process: once
/// the engine has stopped, GTK and WebKit are no longer driven and may be torn down by the exit, so
/// what they made cannot be destroyed. Thread-safe.
void keepUndestroyed(const void* object);

/// The module's engine. Engine thread only.
module::Engine& webEngineModule();

/// Registers the engine thread's stop at exit again, so that it runs before every exit handler
/// registered until now: call it once after a library that the engine thread uses has set itself
/// up (on its first use). The engine thread stops at exit, at most once, whether or not this is
/// called. Thread-safe.
void stopWebEngineFirstAtExit();

}  // namespace vornik::platform::webkit
