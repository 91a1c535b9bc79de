// The owner of every thread that the libraries start, and the process-wide stop.
//
// Every long-lived thread of the libraries (the dispatchers, the web engine's thread, the HTTP
// engine, authorization and local-authentication work) is started here. OpenSSL and libcurl are
// initialised before the first one starts, so their exit handlers run after the stop that this
// file registers with the process's exit: no thread of ours uses them after they are torn down.
#pragma once

#include <functional>
#include <string>

#include "vornik/platform/Export.h"

namespace vornik::platform::dispatch {

/// Initialises OpenSSL and libcurl once per process and registers the stop with the process's
/// exit. Thread-safe; later calls do nothing. startOwnedThread() calls it first.
VORNIK_PLATFORM_EXPORT void initialiseProcessLibraries();

/// Starts a thread owned by the runtime that runs `body`. shutdown() calls `requestStop` once
/// (on the thread that shuts down; it must make `body` return soon) and then waits for the thread
/// to end. Returns false, starting nothing, once shutdown() has begun. Raises std::system_error
/// when the thread cannot be started.
VORNIK_PLATFORM_EXPORT bool startOwnedThread(std::string name, std::function<void()> body,
                                             std::function<void()> requestStop);

/// Stops every owned thread, the last started first, and waits for each to end. Idempotent and
/// thread-safe; the process's exit runs it too. Work posted after it is dropped unrun.
VORNIK_PLATFORM_EXPORT void shutdown() noexcept;

/// True once shutdown() has begun.
VORNIK_PLATFORM_EXPORT bool isShuttingDown() noexcept;

}  // namespace vornik::platform::dispatch
