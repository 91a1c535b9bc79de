/* The C interface of the migration runner, its record store and the legacy token reader.
 * Conventions are those of VSSDKBase.h: owned results from "init"/"copy" functions, borrowed
 * getters, error out-parameters, completions exactly once on an I/O worker thread. */
#ifndef VORNIK_SHARED_EXPORT_VSSDKMIGRATIONS_H
#define VORNIK_SHARED_EXPORT_VSSDKMIGRATIONS_H

#include "vornik/shared/export/VSSDKBase.h"
#include "vornik/shared/export/VSSDKBootstrap.h"
#include "vornik/shared/export/VSSDKData.h"
#include "vornik/shared/export/VSSDKSignIn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Outcomes and records ---------------------------------------------------------------------- */

/* The outcome of one migration: VornikObject_className names the case ("VSSDKMigrationResultSuccess",
 * "VSSDKMigrationResultSkipped", "VSSDKMigrationResultFailed"). Immutable. */
typedef struct VSSDKMigrationResult VSSDKMigrationResult;
typedef VSSDKMigrationResult VSSDKMigrationResultSuccess;
typedef VSSDKMigrationResult VSSDKMigrationResultSkipped;
typedef VSSDKMigrationResult VSSDKMigrationResultFailed;

/* The success value (owned; every success equals every other). NULL only when out of memory. */
VORNIK_SDK_EXPORT VSSDKMigrationResultSuccess *VSSDKMigrationResultSuccess_success(void);
VORNIK_SDK_EXPORT VSSDKMigrationResultSuccess *VSSDKMigrationResultSuccess_shared(void);
/* A skip with its reason (copied). Owned; fails for NULL. */
VORNIK_SDK_EXPORT VSSDKMigrationResultSkipped *VSSDKMigrationResultSkipped_initWithReason(const char *reason,
                                                                                         VornikError **error);
VORNIK_SDK_EXPORT VSSDKMigrationResultSkipped *VSSDKMigrationResultSkipped_doCopyReason(
    const VSSDKMigrationResultSkipped *result, const char *reason, VornikError **error);
/* The reason (borrowed); NULL for NULL or another case. */
VORNIK_SDK_EXPORT const char *VSSDKMigrationResultSkipped_reason(const VSSDKMigrationResultSkipped *result);
/* A failure holding `failure` (retained). Owned; fails for NULL. */
VORNIK_SDK_EXPORT VSSDKMigrationResultFailed *VSSDKMigrationResultFailed_initWithError(VornikException *failure,
                                                                                      VornikError **error);
VORNIK_SDK_EXPORT VSSDKMigrationResultFailed *VSSDKMigrationResultFailed_doCopyError(
    const VSSDKMigrationResultFailed *result, VornikException *failure, VornikError **error);
/* The failure (borrowed); NULL for NULL or another case. */
VORNIK_SDK_EXPORT VornikException *VSSDKMigrationResultFailed_error(const VSSDKMigrationResultFailed *result);
/* "Success", "Skipped(reason=...)", "Failed(error=...)". Owned; NULL for NULL. */
VORNIK_SDK_EXPORT char *VSSDKMigrationResult_description(const VSSDKMigrationResult *result);
/* Same case and equal fields (failures: the same failure object). Two NULLs are equal. */
VORNIK_SDK_EXPORT bool VSSDKMigrationResult_isEqual(const VSSDKMigrationResult *a, const VSSDKMigrationResult *b);

/* MigrationStatus, entries in ordinal order; written in JSON as their names. */
typedef enum VSSDKMigrationStatus {
  VSSDKMigrationStatusSUCCESS = 0,
  VSSDKMigrationStatusSKIPPED = 1,
  VSSDKMigrationStatusFAILED = 2
} VSSDKMigrationStatus;
#define VSSDKMigrationStatus_count 3
/* "SUCCESS", "SKIPPED", "FAILED" (borrowed, static); NULL for a value out of range. */
VORNIK_SDK_EXPORT const char *VSSDKMigrationStatus_name(VSSDKMigrationStatus value);

/* The record of one migration run: id, time of the run (milliseconds since 1970) and status. */
typedef struct VSSDKMigrationRecord VSSDKMigrationRecord;
/* Owned; fails for a status out of range. */
VORNIK_SDK_EXPORT VSSDKMigrationRecord *VSSDKMigrationRecord_initWithId_appliedAt_status(int32_t id, int64_t appliedAt,
                                                                                        VSSDKMigrationStatus status,
                                                                                        VornikError **error);
VORNIK_SDK_EXPORT VSSDKMigrationRecord *VSSDKMigrationRecord_doCopyId_appliedAt_status(
    const VSSDKMigrationRecord *record, int32_t id, int64_t appliedAt, VSSDKMigrationStatus status, VornikError **error);
/* Readers; 0 (SUCCESS) for NULL. */
VORNIK_SDK_EXPORT int32_t VSSDKMigrationRecord_id(const VSSDKMigrationRecord *record);
VORNIK_SDK_EXPORT int64_t VSSDKMigrationRecord_appliedAt(const VSSDKMigrationRecord *record);
VORNIK_SDK_EXPORT VSSDKMigrationStatus VSSDKMigrationRecord_status(const VSSDKMigrationRecord *record);
VORNIK_SDK_EXPORT bool VSSDKMigrationRecord_isEqual(const VSSDKMigrationRecord *a, const VSSDKMigrationRecord *b);
VORNIK_SDK_EXPORT int32_t VSSDKMigrationRecord_hash(const VSSDKMigrationRecord *record);
/* Owned text form; NULL for NULL. */
VORNIK_SDK_EXPORT char *VSSDKMigrationRecord_description(const VSSDKMigrationRecord *record);
/* JSON forms (VSSDKBase.h): {"id":..,"appliedAt":..,"status":"SUCCESS"}. */
VORNIK_SDK_EXPORT char *VSSDKMigrationRecord_encodeToJson(const VSSDKMigrationRecord *record);
VORNIK_SDK_EXPORT VSSDKMigrationRecord *VSSDKMigrationRecord_initWithJson(const char *json, VornikError **error);

/* ---- Store and runner -------------------------------------------------------------------------- */

/* The list of migration records of one namespace, kept as JSON text under
 * "vornik_<namespace>_migrations" in the platform store. Synchronous functions, any thread. */
typedef struct VSSDKMigrationStore VSSDKMigrationStore;
/* Owned; the store retains `platformPersistenceClient`. Fails for NULL arguments. */
VORNIK_SDK_EXPORT VSSDKMigrationStore *VSSDKMigrationStore_initWithNamespace_platformPersistenceClient(
    const char *migrationNamespace, VSSDKVornikPlatformPersistenceClient *platformPersistenceClient, VornikError **error);
/* The ids on record, ascending: an owned array (free with VornikFree; NULL when empty) and its
 * length in `*count`. A stored list that cannot be read counts as empty. False (with an error)
 * for NULL arguments. */
VORNIK_SDK_EXPORT bool VSSDKMigrationStore_getAppliedIds(const VSSDKMigrationStore *store, int32_t **ids,
                                                        size_t *count, VornikError **error);
/* Appends `record` to the stored list (a fresh list when the stored text is unreadable). */
VORNIK_SDK_EXPORT bool VSSDKMigrationStore_recordRecord(VSSDKMigrationStore *store, const VSSDKMigrationRecord *record,
                                                       VornikError **error);

/* A migration that the host implements. Callbacks run on I/O worker threads, one at a time per
 * run of the runner.
 * id: synchronous; the migration's id.
 * isApplicable: finish with a boolean (VSSDKHostCompletion_finishWithBool) or a failure.
 * run: finish with a VSSDKMigrationResult (VSSDKHostCompletion_finishWithObject) or a failure. */
typedef struct VSSDKMigration VSSDKMigration;
typedef struct VSSDKMigrationCallbacks {
  void *context;
  void (*releaseContext)(void *context); /* nullable */
  int32_t (*id)(void *context);
  void (*isApplicable)(void *context, VSSDKHostCompletion *completion);
  void (*run)(void *context, VSSDKHostCompletion *completion);
} VSSDKMigrationCallbacks;
/* Owned; fails for a NULL table or member. */
VORNIK_SDK_EXPORT VSSDKMigration *VSSDKMigration_initWithCallbacks(const VSSDKMigrationCallbacks *callbacks,
                                                                  VornikError **error);

/* Runs the migrations not yet on record in ascending id order, each only when it applies, and
 * records the outcome of each: SKIPPED when it does not apply, else the status of its result; a
 * failure of either callback is recorded as FAILED and the run goes on. One migration at a time. */
typedef struct VSSDKMigrationRunner VSSDKMigrationRunner;
/* `migrations`: `count` handles (retained; NULL allowed when `count` is 0). Owned; fails for NULL
 * arguments or elements. */
VORNIK_SDK_EXPORT VSSDKMigrationRunner *VSSDKMigrationRunner_initWithMigrations_store(VSSDKMigration *const *migrations,
                                                                                     size_t count,
                                                                                     VSSDKMigrationStore *store,
                                                                                     VornikError **error);
/* Runs the pending migrations; `completion` gets NULL, or the failure that ended the run
 * (cancellation, a store that cannot be written). */
VORNIK_SDK_EXPORT void VSSDKMigrationRunner_runPendingMigrationsWithCompletionHandler(VSSDKMigrationRunner *runner,
                                                                                     VSSDKVoidCompletion completion,
                                                                                     void *context);

/* ---- Legacy token reader ----------------------------------------------------------------------- */

/* A session token left by an earlier install, and its session data (nullable). Immutable. */
typedef struct VSSDKPersistedLegacySessionData VSSDKPersistedLegacySessionData;
/* Owned; `token` required, `sessionDataString` nullable. */
VORNIK_SDK_EXPORT VSSDKPersistedLegacySessionData *VSSDKPersistedLegacySessionData_initWithToken_sessionDataString(
    const char *token, const char *sessionDataString, VornikError **error);
VORNIK_SDK_EXPORT VSSDKPersistedLegacySessionData *VSSDKPersistedLegacySessionData_doCopyToken_sessionDataString(
    const VSSDKPersistedLegacySessionData *data, const char *token, const char *sessionDataString, VornikError **error);
/* Borrowed texts; NULL for NULL (and for an absent session data string). */
VORNIK_SDK_EXPORT const char *VSSDKPersistedLegacySessionData_token(const VSSDKPersistedLegacySessionData *data);
VORNIK_SDK_EXPORT const char *VSSDKPersistedLegacySessionData_sessionDataString(
    const VSSDKPersistedLegacySessionData *data);
/* Reads the JSON form that the JSON helper writes (VSSDKBase.h, JSON forms). */
VORNIK_SDK_EXPORT VSSDKPersistedLegacySessionData *VSSDKPersistedLegacySessionData_initWithJson(const char *json,
                                                                                               VornikError **error);

/* The JSON helper's form (VSSDKJsonSerDeHelper, VSSDKSignIn.h): {"token":...,"sessionDataString":...}
 * with the defaults' JSON settings. Owned; fails (bridged) for NULL arguments. */
VORNIK_SDK_EXPORT char *VSSDKJsonSerDeHelper_encodePersistedLegacySessionDataData(
    const VSSDKJsonSerDeHelper *helper, const VSSDKPersistedLegacySessionData *data, VornikError **error);

/* The reader of tokens left by earlier installs. */
typedef struct VSSDKILegacyTokenReader VSSDKILegacyTokenReader;
typedef VSSDKILegacyTokenReader VSSDKLegacyTokenReader;
/* The platform's reader over the process-wide encryption manager. Owned; NULL only when out of
 * memory. */
VORNIK_SDK_EXPORT VSSDKLegacyTokenReader *VSSDKLegacyTokenReader_init(void);
/* Reads the session left by an earlier install: IOS reads the earlier native SDK's store (the
 * session object chosen by `vertical`), REACTNATIVE the earlier cross-platform SDK's state for
 * `publicToken`; nothing is written or removed;
 * `completion` gets a VSSDKPersistedLegacySessionData (borrowed), or NULL with no error when there
 * is none. Fails with VSSDKInvalidPlatformForLegacyTokenMigration for a platform the reader does
 * not serve, or for NULL arguments. */
VORNIK_SDK_EXPORT void
VSSDKILegacyTokenReader_getExistingSessionDataPublicToken_platformPersistenceClient_dispatchers_platform_vertical_completionHandler(
    VSSDKILegacyTokenReader *reader, const char *publicToken,
    VSSDKVornikPlatformPersistenceClient *platformPersistenceClient, const VSSDKVornikDispatchers *dispatchers,
    VSSDKClientPlatformType platform, VSSDKVertical vertical, VSSDKObjectCompletion completion, void *context);

/* A reader that the host implements. getExistingSessionData runs on an I/O worker thread with
 * borrowed arguments (retain to keep); finish with a VSSDKPersistedLegacySessionData
 * (VSSDKHostCompletion_finishWithObject), with nothing (VSSDKHostCompletion_finish: no session), or
 * with a failure. */
typedef struct VSSDKILegacyTokenReaderCallbacks {
  void *context;
  void (*releaseContext)(void *context); /* nullable */
  void (*getExistingSessionData)(void *context, const char *publicToken,
                                 VSSDKVornikPlatformPersistenceClient *platformPersistenceClient,
                                 VSSDKVornikDispatchers *dispatchers, VSSDKClientPlatformType platform,
                                 VSSDKVertical vertical, VSSDKHostCompletion *completion);
} VSSDKILegacyTokenReaderCallbacks;
/* Owned; fails for a NULL table or member. */
VORNIK_SDK_EXPORT VSSDKILegacyTokenReader *VSSDKILegacyTokenReader_initWithCallbacks(
    const VSSDKILegacyTokenReaderCallbacks *callbacks, VornikError **error);

/* The failure of a migration asked on the wrong platform: a member of the VornikError family whose
 * message is `message`, or when NULL "<target> is not valid for migration on <actual>". Owned;
 * fails for a platform out of range. */
typedef VornikException VSSDKInvalidPlatformForLegacyTokenMigration;
VORNIK_SDK_EXPORT VSSDKInvalidPlatformForLegacyTokenMigration *
VSSDKInvalidPlatformForLegacyTokenMigration_initWithTargetPlatform_actualPlatform_message(
    VSSDKClientPlatformType targetPlatform, VSSDKClientPlatformType actualPlatform, const char *message,
    VornikError **error);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_SHARED_EXPORT_VSSDKMIGRATIONS_H */
