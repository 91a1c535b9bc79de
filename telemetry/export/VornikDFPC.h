/* The C interface of VornikDFP: device-fingerprint telemetry ids.
 *
 * Configure an instance with the project's public token (and, optionally, the submit URL whose
 * host part names the telemetry service), then ask it for telemetry ids. Every function may be
 * called from any thread; none fails in a way that ends the process. Texts are NUL-terminated
 * UTF-8, copied during the call; text results are owned and freed with VornikDFP_free. */
#ifndef VORNIK_TELEMETRY_EXPORT_VORNIKDFPC_H
#define VORNIK_TELEMETRY_EXPORT_VORNIKDFPC_H

#include "vornik/telemetry/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VornikDFP VornikDFP;

/* Receives one text, borrowed for the call: a 36-character telemetry id, or a 36-character error
 * text beginning with "TELEMETRY_ERROR_". */
typedef void (*VornikDFPTextCompletion)(void *context, const char *text);

/* A new instance (owned: give it back with VornikDFP_release), or NULL when out of memory. Every
 * creation schedules a new process-wide web view on the main dispatcher; runs started before it
 * exists, and all runs without a display, go without the web engine's signals. */
VORNIK_DFP_EXPORT VornikDFP *VornikDFP_init(void);
/* Drops the instance. Runs under way still answer their completions. NULL does nothing. */
VORNIK_DFP_EXPORT void VornikDFP_release(VornikDFP *dfp);
/* Frees a text that this interface returned. NULL does nothing. */
VORNIK_DFP_EXPORT void VornikDFP_free(void *memory);

/* Sets the public token and the submit URL; NULL clears either (a NULL submit URL means the
 * library's default). Only the URL's host (and port) is used: envelopes go to
 * "https://<host>/submit". Does nothing for a NULL instance. */
VORNIK_DFP_EXPORT void VornikDFP_configureWithPublicToken_submitURL(VornikDFP *dfp, const char *publicToken,
                                                                   const char *submitURL);

/* Starts one telemetry run and returns. `completion` runs exactly once: at once on the calling
 * thread with the start-failure text when no public token is set, otherwise on the main
 * dispatcher's thread with the answer that reaches it. Answers are matched to waiting completions
 * by order, whichever instance started the run. A NULL completion still takes its place in that
 * order; its answer is dropped. Does nothing for a NULL instance. */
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
