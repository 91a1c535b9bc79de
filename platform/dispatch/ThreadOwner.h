// The owner of every thread that the libraries start, and the process-wide stop.
//
// Every thread of the libraries (the dispatchers, the web engine's thread, the HTTP engine,
// authorization and local-authentication work) is started here, under a short name that the
// system shows (vornik-io-1, vornik-main, vornik-http, vornik-web, vornik-auth, vornik-la).
// OpenSSL is initialised once per process when the library is loaded, without OpenSSL's exit
// handler, so that whatever uses OpenSSL first (the libraries' own crypto on the host's thread
// included) a thread still running when the process exits never finds OpenSSL torn down. When
// the host initialised OpenSSL before the library was loaded (or loads the library late, after
// its own first use of OpenSSL), OpenSSL's exit handler stays registered and runs after the stop:
// only work that outlives the stop's bound (below) may then meet a torn-down OpenSSL. libcurl is
// initialised before the first owned thread starts, and the stop is registered with the process's
// exit after it, so it runs before libcurl's exit handlers.
//
// The stop asks every owned thread to end and waits for them, for at most 2 s in all, so that a
// thread stuck in long work cannot hold the process's exit for ever. A thread that has not ended
// by then, and the thread that runs the stop (an exit() called from a dispatcher's handler, say),
// is left running; when its work returns it parks for good instead of ending, because an ending
// thread runs the thread-exit clean-up of the libraries it used beside their exit handlers. Then,
// on the thread that stops, every operation still open on the stopped threads ends as cancelled
// (the steps given to whenStopped(): see Run.h), under one rule: an operation is answered only
// when no part of its work runs or can still run. One whose work can never resume is answered at
// once; one whose work still runs on a thread left running, or awaits a dispatcher that the stop
// does not own, is asked to cancel and answered when that work returns, on the thread where it
// returns. So whatever a caller lent an operation (its frame, buffers, handles, context) stays
// valid until the answer; the stop's bound holds for the stop, not for these answers, and work
// that never returns leaves its operation unanswered.
//
// A process begins using the libraries at the first entry of a primitive that has state shared
// between threads: a task, a state flow, a cancellation, the HTTP engine, an owned thread (a
// dispatcher's), telemetry, any C function (each calls isForkedChild() before it takes a lock). A
// child made by fork() after that is a forked child: it has none of the parent's threads, forgets
// them and counts as shut down from its first instruction on. In it shutdown() and the exit
// return at once, nothing starts a thread, work posted to a dispatcher is dropped, tasks end at
// once as cancelled, and every other entry that would touch what the parent's threads use is
// refused before it does, with IllegalStateException saying that the process is a forked child
// (C functions answer that error; their completions are called once, with it, on the calling
// thread). Logging of dropped failures writes the line straight to standard error. The keychain,
// the encryption manager's keys and user defaults keep working in a forked child, as they work
// across processes: their locks have fork handlers (a fork waits for the keychain's and user
// defaults' work under way). A child that wants the rest of the libraries calls exec() first. A
// child forked before its parent began using the libraries (a daemon that forks first, say) uses
// them as any process does.
#pragma once

#include <functional>
#include <string>

#include "vornik/platform/Export.h"

namespace vornik::platform::dispatch {

/// Initialises OpenSSL and libcurl once per process and registers shutdown() with the process's
/// exit after them. Thread-safe; later calls do nothing. startOwnedThread() calls it first.
VORNIK_PLATFORM_EXPORT void initialiseProcessLibraries();

/// Starts a thread owned by the runtime that runs `body`, named `threadName` for the system (at
/// most 15 characters are kept) (`name` says what it is for; a failure that `body` raises goes to
/// reportDroppedFailure). The thread may end whenever `body` returns.
/// shutdown() calls `requestStop` (when not empty) once, on the thread that shuts down: it must
/// return at once, must not call shutdown(), and should make `body` return soon.
/// Returns false, starting nothing, once shutdown() has begun. Raises std::system_error when the
/// thread cannot be started. Thread-safe; may be called from an owned thread.
VORNIK_PLATFORM_EXPORT bool startOwnedThread(std::string threadName, std::string name, std::function<void()> body,
                                             std::function<void()> requestStop);

/// On an owned thread: the thread parks for good when its body returns instead of ending; the stop
/// waits until its body returned, within its bound, but never joins it. For a thread whose
/// libraries' thread-exit clean-up must not run after their exit handlers. Does nothing on other
/// threads.
VORNIK_PLATFORM_EXPORT void parkWhenDone() noexcept;

/// Stops every owned thread: asks each to stop, the last started first, then waits until each has
/// ended, for at most 2 s in all (see the top of this file for a thread that does not end by then,
/// and for the thread that calls this when it is an owned one). Then every task still open on the
/// I/O and main dispatchers ends with CancellationException: on the calling thread when none of
/// its work runs or can still run (their completion handlers run here, and a runBlocking waiting on
/// another thread returns), otherwise later, where its last work returns (see Run.h).
/// From then on nothing starts a thread: work posted to a dispatcher is dropped unrun, tasks end at
/// once as cancelled, and dispatchers first asked for later have no thread. Idempotent and
/// thread-safe; a call while another thread stops waits until that stop is done. The process's
/// exit runs it too; hosts that want the libraries stopped earlier call it once they no longer use
/// them.
VORNIK_PLATFORM_EXPORT void shutdown() noexcept;

/// Runs `step` on the thread that stops, once every owned thread ended or was left running (or at
/// once, on the calling thread, when the stop has got that far already). For what must end the
/// operations still open on the stopped threads. `step` must not block.
VORNIK_PLATFORM_EXPORT void whenStopped(std::function<void()> step);

/// True once shutdown() has begun, and in a forked child (see the top of this file).
VORNIK_PLATFORM_EXPORT bool isShuttingDown() noexcept;

/// True in a forked child: a process made by fork() after its parent began using the libraries
/// (see the top of this file), and the children it forks. Marks the calling process as using the
/// libraries: every entry that takes a lock shared with other threads calls it first.
VORNIK_PLATFORM_EXPORT bool isForkedChild() noexcept;

/// The message of refusals in a forked child: it says that the process is a forked child and must
/// call exec() before using the libraries.
VORNIK_PLATFORM_EXPORT const char* forkedChildMessage() noexcept;

/// Raises IllegalStateException with forkedChildMessage() in a forked child; otherwise does
/// nothing (and marks the process as using the libraries, as isForkedChild() does).
VORNIK_PLATFORM_EXPORT void refuseInForkedChild();

}  // namespace vornik::platform::dispatch
