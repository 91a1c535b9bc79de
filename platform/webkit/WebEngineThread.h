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
/// engine is not available. `work` must not throw. Thread-safe.
bool postToWebEngine(std::function<void()> work);

/// Runs `work` on the engine thread and waits for it to finish; on the engine thread itself it
/// runs at once. Answers false, without running it, when the engine is not available. An
/// exception `work` raises comes back to the caller. Never call it from work the engine thread
/// waits for. Thread-safe.
bool runOnWebEngine(const std::function<void()>& work);

/// True on the engine thread.
bool isWebEngineThread() noexcept;

}  // namespace vornik::platform::webkit
