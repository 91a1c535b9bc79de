/* The C interface of the Vornik SDK: handles, texts, errors and completions.
 *
 * Conventions that hold for every VSSDK function unless its own comment says otherwise:
 *
 * Handles. Every object is an opaque, reference-counted handle. A function whose name contains
 * "init", "create" or "copy" (and every function documented "owned") returns a reference that the
 * caller owns and gives back with VSSDKRelease. Getters return borrowed references that live as
 * long as the object they were read from; VSSDKRetain keeps one longer. Handles are immutable or
 * thread-safe: any thread may use them, and any thread may release them.
 *
 * Texts. Texts are NUL-terminated UTF-8. Text arguments are copied before the call returns. A
 * text result documented "owned" is freed with VSSDKFree; other text results are borrowed like
 * handles.
 *
 * NULL. A NULL handle or text where a value is required fails the call (an invalid-argument
 * error through the error out-parameter, or the neutral result - NULL, false, 0 - for functions
 * without one). Arguments documented "nullable" accept NULL as "absent".
 *
 * Errors. A failing call answers NULL or false and, when the caller passed a non-NULL `error`
 * out-parameter, stores there an owned VSSDKError; on success it never touches the out-parameter.
 * There is no thread-local "last error". No C++ exception ever leaves a VSSDK function.
 *
 * Asynchronous calls take a completion callback and a context pointer. The callback runs exactly
 * once, on a worker thread of the SDK's I/O dispatcher (never inline in the call that starts the
 * operation), with either a result or an error; both are borrowed for the duration of the
 * callback (retain the result to keep it).
 *
 * Records. Initializers and doCopy forms answer an owned record; their text, list and handle
 * arguments are required unless documented nullable (NULL: absent). A doCopy form takes every
 * value anew: the record it is called on is required but not read. Record readers answer borrowed
 * texts and handles that live as long as the record; NULL, false or 0 when the value is absent or
 * for a NULL record (or for a handle of another class or case). Lists are read by a count and an
 * element reader that answers NULL or false out of range. Value records have _isEqual (two NULLs
 * are equal), _hash and an owned _description; plain records compare by identity.
 *
 * JSON forms. <Record>_encodeToJson answers the record's JSON form as an owned text (NULL for
 * NULL); <Record>_initWithJson reads one back as an owned record and fails, bridged, with the
 * serializer's error for bad input (a missing-field error names the absent keys), or for NULL.
 * Both use the defaults' JSON settings unless the function's comment names others.
 *
 * Host-implemented interfaces are tables of callbacks with a `context` pointer and an optional
 * `releaseContext` callback, which the SDK calls once, on any thread, when it no longer needs the
 * context. Asynchronous members receive a VSSDKHostCompletion that the host finishes exactly once.
 */
#ifndef VORNIK_SHARED_EXPORT_VSSDKBASE_H
#define VORNIK_SHARED_EXPORT_VSSDKBASE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "vornik/shared/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Handles --------------------------------------------------------------------------------- */

/* Adds a reference to any VSSDK handle and answers it. NULL answers NULL. */
VORNIK_SDK_EXPORT void *VSSDKRetain(void *object);
/* Drops a reference to any VSSDK handle; the last one frees it. NULL does nothing. */
VORNIK_SDK_EXPORT void VSSDKRelease(void *object);
/* The exported class name of a handle ("VSSDKVornikAPIError"), borrowed; "" for NULL. For error
 * handles (VSSDKException) it names the error's own class. */
VORNIK_SDK_EXPORT const char *VSSDKObject_className(const void *object);
/* Frees an owned text or buffer that a VSSDK function returned. NULL does nothing. */
VORNIK_SDK_EXPORT void VSSDKFree(void *memory);
/* Number of VSSDK handles alive in the process right now (for leak checks in tests). Handles that
 * running operations still hold count too. */
VORNIK_SDK_EXPORT int64_t VSSDKLiveObjectCount(void);

/* A byte buffer result: `bytes` (owned, free with VSSDKFree; NULL when empty) and its length. */
typedef struct VSSDKBytes {
  uint8_t *bytes;
  size_t length;
} VSSDKBytes;

/* ---- Failures ---------------------------------------------------------------------------------- */

/* Any failure object of the SDK: the VornikError family, SSOError, the platform's
 * invalid-argument and illegal-state errors, cancellation, transport failures. The family's
 * classes are the same handle type; VSSDKObject_className names the class. */
typedef struct VSSDKException VSSDKException;
typedef VSSDKException VSSDKVornikError;

/* The platform error that hands a failure to the host: domain "BridgedException", code 0, the
 * failure under the user-information key "BridgedException", the empty text under
 * "BridgedExceptionOrigin" and the failure's message under "NSLocalizedDescription" (absent when
 * the failure has no message). */
typedef struct VSSDKError VSSDKError;

/* The user-information keys of bridged failures. */
#define VSSDK_BRIDGED_EXCEPTION_DOMAIN "BridgedException"
#define VSSDK_BRIDGED_EXCEPTION_KEY "BridgedException"
#define VSSDK_BRIDGED_EXCEPTION_ORIGIN_KEY "BridgedExceptionOrigin"
#define VSSDK_LOCALIZED_DESCRIPTION_KEY "NSLocalizedDescription"

/* Domain (borrowed); "" for NULL. */
VORNIK_SDK_EXPORT const char *VSSDKError_domain(const VSSDKError *error);
/* Code; 0 for NULL. */
VORNIK_SDK_EXPORT int64_t VSSDKError_code(const VSSDKError *error);
/* The localized description: the message entry, else a text naming domain and code. Owned. NULL
 * for NULL. */
VORNIK_SDK_EXPORT char *VSSDKError_localizedDescription(const VSSDKError *error);
/* The text value of user-information entry `key` (owned), or NULL when there is no such entry or
 * it does not hold a text. */
VORNIK_SDK_EXPORT char *VSSDKError_userInfoText(const VSSDKError *error, const char *key);
/* The failure object that entry `key` holds (borrowed), or NULL when there is none. */
VORNIK_SDK_EXPORT VSSDKException *VSSDKError_userInfoException(const VSSDKError *error, const char *key);
/* The SDK error object that `error` carries under "BridgedException" (borrowed), or NULL when
 * the entry is missing or holds anything but a member of the VornikError family (an SSOError, an
 * invalid-argument error, ...). Never fails. */
VORNIK_SDK_EXPORT VSSDKVornikError *VSSDKError_asVornikError(const VSSDKError *error);
/* Bridges `failure` into a platform error as the SDK does (owned). NULL for NULL. */
VORNIK_SDK_EXPORT VSSDKError *VSSDKError_initWithException(VSSDKException *failure);

/* Message of any failure (owned), or NULL when it has none. */
VORNIK_SDK_EXPORT char *VSSDKException_message(const VSSDKException *failure);
/* The cause (borrowed), or NULL. */
VORNIK_SDK_EXPORT VSSDKException *VSSDKException_cause(const VSSDKException *failure);
/* The text form: the qualified type name, then ": " and the message when there is one. Owned. */
VORNIK_SDK_EXPORT char *VSSDKException_description(const VSSDKException *failure);
/* True when `failure` is a member of the VornikError family. */
VORNIK_SDK_EXPORT bool VSSDKException_isVornikError(const VSSDKException *failure);
/* True when `failure` is a cancellation. */
VORNIK_SDK_EXPORT bool VSSDKException_isCancellation(const VSSDKException *failure);
/* A cancellation failure (owned), for hosts that end an operation that way. */
VORNIK_SDK_EXPORT VSSDKException *VSSDKException_initCancellation(void);

/* ---- Completions ------------------------------------------------------------------------------- */

/* Completion callbacks of asynchronous calls (see the conventions above). */
typedef void (*VSSDKObjectCompletion)(void *context, void *result, VSSDKError *error);
typedef void (*VSSDKTextCompletion)(void *context, const char *result, VSSDKError *error);
typedef void (*VSSDKBoolCompletion)(void *context, bool result, VSSDKError *error);
typedef void (*VSSDKVoidCompletion)(void *context, VSSDKError *error);

/* What an asynchronous member of a host-implemented interface finishes. The host receives it
 * borrowed for the duration of its callback; to finish later, retain it and release it after
 * finishing. Exactly one finish counts: each finisher answers true when it was the first and the
 * operation still waited, false otherwise (already finished, or the waiting operation was
 * cancelled). A completion released for the last time without a finish fails the waiting
 * operation with an illegal-state error. Finishers may be called from any thread. */
typedef struct VSSDKHostCompletion VSSDKHostCompletion;

/* Finishes with nothing (members without a result). */
VORNIK_SDK_EXPORT bool VSSDKHostCompletion_finish(VSSDKHostCompletion *completion);
/* Finishes with a text (copied). NULL text finishes with an illegal-state failure. */
VORNIK_SDK_EXPORT bool VSSDKHostCompletion_finishWithText(VSSDKHostCompletion *completion, const char *text);
/* Finishes with an instant, in milliseconds since 1970-01-01T00:00:00Z. */
VORNIK_SDK_EXPORT bool VSSDKHostCompletion_finishWithInstant(VSSDKHostCompletion *completion, int64_t epochMillis);
/* Finishes with a boolean. */
VORNIK_SDK_EXPORT bool VSSDKHostCompletion_finishWithBool(VSSDKHostCompletion *completion, bool value);
/* Finishes with a handle (retained by the SDK; the caller keeps its own reference). The member's
 * documentation names the handle type it expects; another type fails the waiting operation. */
VORNIK_SDK_EXPORT bool VSSDKHostCompletion_finishWithObject(VSSDKHostCompletion *completion, void *object);
/* Finishes with a failure (retained by the SDK); NULL fails with an illegal-state error. */
VORNIK_SDK_EXPORT bool VSSDKHostCompletion_finishWithException(VSSDKHostCompletion *completion,
                                                                VSSDKException *failure);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_SHARED_EXPORT_VSSDKBASE_H */
