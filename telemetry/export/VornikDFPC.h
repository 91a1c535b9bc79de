/* The C interface of VornikDFP: device-fingerprint telemetry ids.
 *
 * Configure an instance with the project's public token (and, optionally, the submit URL whose
 * host part names the telemetry service), then ask it for telemetry ids. Every function follows
 * the conventions of the libraries' C core, stated once in
 * <vornik/platform/export/VornikPlatformC.h> (handles with VornikRetain / VornikRelease, owned
 * texts freed with VornikFree, completions called exactly once). Every function may be called
 * from any thread. The telemetry id is never an error object: failures are 36-character error
 * texts beginning with "TELEMETRY_ERROR_". */
#ifndef VORNIK_TELEMETRY_EXPORT_VORNIKDFPC_H
#define VORNIK_TELEMETRY_EXPORT_VORNIKDFPC_H

#include "vornik/platform/export/VornikPlatformC.h"
#include "vornik/telemetry/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VornikDFP VornikDFP;

/* Receives one text, borrowed for the call: a 36-character telemetry id, or a 36-character error
 * text beginning with "TELEMETRY_ERROR_". */
typedef void (*VornikDFPTextCompletion)(void *context, const char *text);

/* A new instance (owned), or NULL when out of memory. Every
 * creation schedules a new process-wide web view on the main dispatcher; runs started before it
 * exists, and all runs without a display, go without the web engine's signals. */
VORNIK_DFP_EXPORT VornikDFP *VornikDFP_init(void);
/* Releasing the last reference leaves runs under way alone: they still answer their completions. */

/* Sets the public token and the submit URL; NULL clears either (a NULL submit URL means the
 * library's default). Only the URL's host (and port) is used: envelopes go to
 * "https://<host>/submit". Does nothing for a NULL instance. */
VORNIK_DFP_EXPORT void VornikDFP_configureWithPublicToken_submitURL(VornikDFP *dfp, const char *publicToken,
                                                                   const char *submitURL);

/* Starts one telemetry run and returns. `completion` runs exactly once: at once on the calling
 * thread with the start-failure text ("TELEMETRY_ERROR_START_FAILURE_000001") when no public token
 * is set or the run cannot start (a NULL instance, out of memory), otherwise on the main
 * dispatcher's thread with the answer of the run started for it (a telemetry id or an error text),
 * within 29 s of the call. Completions are called in the order they were queued, whichever
 * instance queued them: a run that finishes early waits for the runs started before it. A NULL
 * completion still takes its place in that order; its run's answer is dropped. */
VORNIK_DFP_EXPORT void VornikDFP_getTelemetryID(VornikDFP *dfp, VornikDFPTextCompletion completion, void *context);

/* The public token and the submit URL (owned texts), NULL when absent or for NULL. */
VORNIK_DFP_EXPORT char *VornikDFP_PublicToken(const VornikDFP *dfp);
VORNIK_DFP_EXPORT void VornikDFP_setPublicToken(VornikDFP *dfp, const char *publicToken);
VORNIK_DFP_EXPORT char *VornikDFP_SubmitURL(const VornikDFP *dfp);
VORNIK_DFP_EXPORT void VornikDFP_setSubmitURL(VornikDFP *dfp, const char *submitURL);

/* A completion (and its context) that the host may store on the instance; the library keeps it and
 * never calls it. The getter answers the stored function (NULL when none) and writes its context to
 * `*context` when `context` is not NULL. */
VORNIK_DFP_EXPORT VornikDFPTextCompletion VornikDFP_TelemetryIDCompleteCallback(const VornikDFP *dfp, void **context);
VORNIK_DFP_EXPORT void VornikDFP_setTelemetryIDCompleteCallback(VornikDFP *dfp, VornikDFPTextCompletion callback,
                                                               void *context);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_TELEMETRY_EXPORT_VORNIKDFPC_H */
