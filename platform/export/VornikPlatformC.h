/* The C core shared by the C interfaces of every Vornik library (VSSDK*.h of VornikSharedSDK,
 * VornikNativeUtilsC.h, VornikDFPC.h): handles, texts, bytes, errors and completions.
 *
 * Conventions that hold for every C function of the Vornik libraries unless its own comment says
 * otherwise:
 *
 * Names. One function per member, named <Class>_<selector> with the selector's colons turned into
 * underscores and the last one dropped.
 *
 * Handles. Every object is an opaque, reference-counted handle. A function whose name contains
 * "init", "create" or "copy" (and every function documented "owned") answers a reference that the
 * caller owns and gives back with VornikRelease. Getters answer borrowed references that live as
 * long as the object they were read from; VornikRetain keeps one longer. Process-wide objects
 * ("shared") are borrowed and never freed. Handles are immutable or thread-safe: any thread may
 * use them, and any thread may release them.
 *
 * Texts and bytes. Texts are NUL-terminated UTF-8; byte arguments are a pointer and a length
 * (NULL allowed with length 0). Arguments are copied before the call returns. Text results and
 * the `bytes` of VornikBytes results documented "owned" are freed with VornikFree; other text
 * results are borrowed like handles. In an owned text result that carries what came from outside
 * (a server's header or body, a parser's message), each byte that is not part of valid UTF-8 is
 * replaced by U+FFFD; bytes results carry such data unchanged.
 *
 * NULL and handle classes. A NULL handle or text where a value is required fails the call (an
 * invalid-argument error through the error out-parameter, or the neutral result - NULL, false, 0 -
 * for functions without one). So does a handle of another class than the one declared (its class
 * is checked; the error names the expected and the given class). Arguments documented "nullable"
 * accept NULL as "absent".
 *
 * Errors. A failing call answers NULL or false and, when the caller passed a non-NULL `error`
 * out-parameter, stores there an owned VornikError (give it back with VornikRelease); on success
 * it never touches the out-parameter. There is no thread-local "last error". Each library names
 * the domains of its errors. When memory runs out, the error is one process-wide error of the
 * domain VORNIK_ERROR_DOMAIN_OUT_OF_MEMORY (releasing it is still allowed).
 *
 * No C++ exception ever leaves a C function of these libraries: every one runs behind one entry
 * guard that turns any failure into the error result, and checks the values it is given (NULL
 * handles, enumeration values, instants and lengths out of range) before it uses them.
 *
 * Asynchronous calls take a completion callback and a context pointer. Unless the library says
 * otherwise, a NULL completion makes the call do nothing. The callback runs exactly once on
 * every path, with either a result or an error, both borrowed for the duration of the callback:
 * on a thread of the I/O dispatcher (never inline) or on the thread its header names, except that
 * a call that cannot hand its work to another thread at all (out of memory, the threads cannot
 * start, or after VornikPlatform_shutdown) calls it with the error on the calling thread before
 * it returns. A call still open when VornikPlatform_shutdown (or the process's exit) has stopped
 * the threads gets the cancellation error (VornikException_initCancellation's kind), under one
 * rule: a call is answered only when no part of its work runs or can still run. A call whose work
 * can never resume is answered on the thread that shut down, before VornikPlatform_shutdown
 * returns; a call whose work still runs on a thread that the stop gave up on (a file lock held by
 * another process, a host callback that blocks) is answered when that work returns, on that
 * thread. Until its completion was called, a call may use what it was given: the handles it keeps
 * alive are released after the completion, and the host's buffers, contexts and callbacks are not
 * touched after it. A host callback that never returns leaves its call unanswered for ever.
 *
 * Forked children. In a child made by fork() after its parent began using the libraries, every C
 * function fails at once with an illegal-state error saying that the process is a forked child,
 * which calls exec() before using the libraries (an asynchronous call's completion gets it on the
 * calling thread); only VornikRetain, VornikFree, VornikLiveObjectCount and the functions that
 * read a VornikError, a VornikException or a handle's class name still work. Handles released
 * there are kept.
 *
 * Host-implemented interfaces are tables of callbacks with a `context` pointer and an optional
 * `releaseContext` callback, which the library calls once, on any thread, when it no longer needs
 * the context. A first request to the API needs three of them (VSSDKNetworking.h says which).
 *
 * Files. The libraries keep their files (keychain, user defaults, stored values, the telemetry
 * device key) in the application container: $XDG_DATA_HOME/<bundle id>, where an unset or
 * relative XDG_DATA_HOME means $HOME/.local/share. The bundle id is the CFBundleIdentifier of an
 * Info.plist beside the executable; without one the executable's file name stands in, so a
 * program ./myprog keeps its files in ~/.local/share/myprog. */
#ifndef VORNIK_PLATFORM_EXPORT_VORNIKPLATFORMC_H
#define VORNIK_PLATFORM_EXPORT_VORNIKPLATFORMC_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "vornik/platform/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Handles and memory ------------------------------------------------------------------------ */

/* Adds a reference to any handle and answers it. NULL answers NULL. */
VORNIK_PLATFORM_EXPORT void *VornikRetain(void *object);
/* Drops a reference to any handle; the last one frees it. NULL does nothing. */
VORNIK_PLATFORM_EXPORT void VornikRelease(void *object);
/* The exported class name of a handle ("VSSDKVornikAPIError"), borrowed; "" for NULL. For failure
 * handles (VornikException) it names the failure's own class. */
VORNIK_PLATFORM_EXPORT const char *VornikObject_className(const void *object);
/* Number of handles alive in the process right now (for leak checks in tests). Handles that
 * running operations still hold count too; process-wide objects do not. */
VORNIK_PLATFORM_EXPORT int64_t VornikLiveObjectCount(void);
/* Frees an owned text or byte buffer that any of the libraries answered. NULL does nothing. */
VORNIK_PLATFORM_EXPORT void VornikFree(void *memory);

/* A byte buffer result: `bytes` (owned, free with VornikFree; NULL when empty) and its length. */
typedef struct VornikBytes {
  uint8_t *bytes;
  size_t length;
} VornikBytes;

/* ---- Errors ------------------------------------------------------------------------------------ */

/* A platform error: a domain, a code and user-information entries (key and value; a value is a
 * text, a number or a failure object). */
typedef struct VornikError VornikError;

/* Any failure object of the libraries (the SDK's error family, the platform's invalid-argument
 * and illegal-state errors, cancellation, transport failures). VornikObject_className names its
 * class. */
typedef struct VornikException VornikException;

/* The user-information key of the localized description. */
#define VORNIK_LOCALIZED_DESCRIPTION_KEY "NSLocalizedDescription"
/* The domain of the process-wide error that stands for "out of memory". */
#define VORNIK_ERROR_DOMAIN_OUT_OF_MEMORY "com.vornik.outOfMemory"

/* Domain (borrowed); "" for NULL. */
VORNIK_PLATFORM_EXPORT const char *VornikError_domain(const VornikError *error);
/* Code; 0 for NULL. */
VORNIK_PLATFORM_EXPORT int64_t VornikError_code(const VornikError *error);
/* The localized description: the entry VORNIK_LOCALIZED_DESCRIPTION_KEY, else a text naming
 * domain and code. Owned. NULL for NULL. */
VORNIK_PLATFORM_EXPORT char *VornikError_localizedDescription(const VornikError *error);
/* Number of user-information entries; 0 for NULL. */
VORNIK_PLATFORM_EXPORT size_t VornikError_userInfoCount(const VornikError *error);
/* The key of entry `index` (owned), in insertion order; NULL out of range or for NULL. */
VORNIK_PLATFORM_EXPORT char *VornikError_userInfoKeyAt(const VornikError *error, size_t index);
/* The value of entry `key` as text (owned): a text as it is, a number in decimal, a failure as its
 * text form (VornikException_description). NULL when there is no such entry. */
VORNIK_PLATFORM_EXPORT char *VornikError_userInfoText(const VornikError *error, const char *key);
/* The failure object that entry `key` holds (borrowed, lives as long as `error`), or NULL when
 * the entry is missing or holds no failure. */
VORNIK_PLATFORM_EXPORT VornikException *VornikError_userInfoException(const VornikError *error, const char *key);

/* Message of a failure (owned), or NULL when it has none or for NULL. */
VORNIK_PLATFORM_EXPORT char *VornikException_message(const VornikException *failure);
/* The cause (borrowed, lives as long as `failure`), or NULL. */
VORNIK_PLATFORM_EXPORT VornikException *VornikException_cause(const VornikException *failure);
/* The text form: the qualified type name, then ": " and the message when there is one. Owned;
 * NULL for NULL. */
VORNIK_PLATFORM_EXPORT char *VornikException_description(const VornikException *failure);
/* True when `failure` is a cancellation. */
VORNIK_PLATFORM_EXPORT bool VornikException_isCancellation(const VornikException *failure);
/* A cancellation failure (owned), for hosts that end an operation that way; NULL when out of
 * memory. */
VORNIK_PLATFORM_EXPORT VornikException *VornikException_initCancellation(void);

/* ---- Process ----------------------------------------------------------------------------------- */

/* Stops every thread that the libraries started (dispatchers, web engine, HTTP engine), the last
 * started first, waiting for each to end, for at most 2 s in all. Calls still open then end with
 * the cancellation error: on this thread when none of their work runs any more, otherwise when it
 * returns (see the top of this file). Work queued after it is dropped, and asynchronous calls
 * made after it call their completion with an illegal-state error on the calling thread. The
 * process's exit runs it too; a host that wants the threads gone earlier (before unloading the
 * libraries, or before its own exit handlers) calls it. Idempotent and thread-safe. */
VORNIK_PLATFORM_EXPORT void VornikPlatform_shutdown(void);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_PLATFORM_EXPORT_VORNIKPLATFORMC_H */
