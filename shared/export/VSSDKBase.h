/* The C interface of VornikSharedSDK: failures of the SDK and host completions.
 *
 * Every VSSDK function follows the conventions of the libraries' C core, stated once in
 * <vornik/platform/export/VornikPlatformC.h>: handles with VornikRetain / VornikRelease, owned
 * texts and bytes freed with VornikFree, failures as an owned VornikError through an `error`
 * out-parameter, asynchronous completions called exactly once. What this library adds:
 *
 * Failures. A failing VSSDK call hands its failure over as a VornikError in the bridged form
 * (below); the failure object itself is a VornikException whose class name is "VSSDK" and the
 * simple name of its type ("VSSDKVornikAPIError").
 *
 * Asynchronous calls. The callback runs on a worker thread of the SDK's I/O dispatcher, with a
 * result or an error, both borrowed for the duration of the callback (retain the result to keep
 * it). A NULL completion makes the call do nothing.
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
 * An enumeration's forms take and give the value itself: <Enum>_encodeToJson(value) and
 * <Enum>_initWithJson(json, &value, error), which answers false for bad input. Both use the
 * defaults' JSON settings unless the function's comment names others.
 *
 * Host-implemented interfaces are tables of callbacks (see the core). Their asynchronous members
 * receive a VSSDKHostCompletion that the host finishes exactly once.
 */
#ifndef VORNIK_SHARED_EXPORT_VSSDKBASE_H
#define VORNIK_SHARED_EXPORT_VSSDKBASE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "vornik/platform/export/VornikPlatformC.h"
#include "vornik/shared/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Failures ---------------------------------------------------------------------------------- */

/* The failure objects of the SDK are VornikException handles; the VornikError family's classes
 * are the same handle type (VornikObject_className names the class). */
typedef VornikException VSSDKVornikError;

/* The bridged form in which the SDK hands a failure to the host: a VornikError of domain
 * "BridgedException", code 0, the failure under the user-information key "BridgedException", the
 * empty text under "BridgedExceptionOrigin" and the failure's message under
 * VORNIK_LOCALIZED_DESCRIPTION_KEY (absent when the failure has no message). */
#define VSSDK_BRIDGED_EXCEPTION_DOMAIN "BridgedException"
#define VSSDK_BRIDGED_EXCEPTION_KEY "BridgedException"
#define VSSDK_BRIDGED_EXCEPTION_ORIGIN_KEY "BridgedExceptionOrigin"

/* The SDK error object that `error` carries under "BridgedException" (borrowed), or NULL when
 * the entry is missing or holds anything but a member of the VornikError family (an SSOError, an
 * invalid-argument error, ...). Never fails. */
VORNIK_SDK_EXPORT VSSDKVornikError *VSSDKError_asVornikError(const VornikError *error);
/* Bridges `failure` into a platform error as the SDK does (owned). NULL for NULL. */
VORNIK_SDK_EXPORT VornikError *VSSDKError_initWithException(VornikException *failure);
/* True when `failure` is a member of the VornikError family. */
VORNIK_SDK_EXPORT bool VSSDKException_isVornikError(const VornikException *failure);

/* ---- Completions ------------------------------------------------------------------------------- */

/* Completion callbacks of asynchronous calls (see the conventions above). */
typedef void (*VSSDKObjectCompletion)(void *context, void *result, VornikError *error);
typedef void (*VSSDKTextCompletion)(void *context, const char *result, VornikError *error);
typedef void (*VSSDKBoolCompletion)(void *context, bool result, VornikError *error);
typedef void (*VSSDKVoidCompletion)(void *context, VornikError *error);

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
/* Finishes with an instant, in milliseconds since 1970-01-01T00:00:00Z. An instant that the
 * platform's clock cannot hold (beyond about 292 years from 1970, VSSDK_INSTANT_MIN_MILLIS to
 * VSSDK_INSTANT_MAX_MILLIS) is refused: false, and the completion stays unfinished. */
#define VSSDK_INSTANT_MIN_MILLIS (-9223372036854LL)
#define VSSDK_INSTANT_MAX_MILLIS 9223372036854LL
VORNIK_SDK_EXPORT bool VSSDKHostCompletion_finishWithInstant(VSSDKHostCompletion *completion, int64_t epochMillis);
/* Finishes with a boolean. */
VORNIK_SDK_EXPORT bool VSSDKHostCompletion_finishWithBool(VSSDKHostCompletion *completion, bool value);
/* Finishes with a handle (retained by the SDK; the caller keeps its own reference). The member's
 * documentation names the handle type it expects; another type fails the waiting operation. */
VORNIK_SDK_EXPORT bool VSSDKHostCompletion_finishWithObject(VSSDKHostCompletion *completion, void *object);
/* Finishes with a failure (retained by the SDK); NULL fails with an illegal-state error. */
VORNIK_SDK_EXPORT bool VSSDKHostCompletion_finishWithException(VSSDKHostCompletion *completion,
                                                                VornikException *failure);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_SHARED_EXPORT_VSSDKBASE_H */
