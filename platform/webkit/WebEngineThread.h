// The one thread on which GTK and WebKitGTK run (their GLib main context). Everything that touches
// a GTK or WebKit object does so on this thread: the web views, and browser windows of the
// platform layer. Built only with WebKitGTK; not installed.
#pragma once

#include <functional>

namespace vornik::platform::webkit {

/// Starts the thread on the first call and waits until GTK has tried to open its display; answers
/// whether it could. The first answer holds for the life of the process (GTK is set up once).
/// Thread-safe; on the engine thread itself it answers true without waiting.
bool webEngineAvailable();

/// Queues `work` to run on the engine thread, after everything queued before it, and returns at
/// once (also when called on the engine thread). Answers false, and drops `work` unrun, when the
/// engine is not available or the process has begun to exit (the engine thread then stops; work
/// queued just before may stay unrun too). `work` must not throw. Thread-safe.
bool postToWebEngine(std::function<void()> work);

/// Runs `work` on the engine thread and waits for it to finish; on the engine thread itself it
/// runs at once. Answers false, without running it, when postToWebEngine refuses it. An
/// exception `work` raises comes back to the caller. Never call it from work the engine thread
/// waits for. Thread-safe.
bool runOnWebEngine(const std::function<void()>& work);

/// True on the engine thread.
bool isWebEngineThread() noexcept;

/// Registers the engine thread's stop at exit again, so that it runs before every exit handler
/// registered until now: call it once after a library that the engine thread uses has set itself
/// up (on its first use). The engine thread stops at exit, at most once, whether or not this is
/// called. Thread-safe.
void stopWebEngineFirstAtExit();

}  // namespace vornik::platform::webkit
