/* The C interface of the platform key-value store: a user-defaults suite named by the persistence
 * name, holding texts. Conventions are those of VSSDKBase.h. Every function is synchronous, runs
 * on the caller's thread and may be called from any thread. */
#ifndef VORNIK_SHARED_EXPORT_VSSDKPERSISTENCE_H
#define VORNIK_SHARED_EXPORT_VSSDKPERSISTENCE_H

#include "vornik/shared/export/VSSDKBase.h"
#include "vornik/shared/export/VSSDKData.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The default store name, "VORNIK_PERSISTED_DATA" (borrowed, static). */
VORNIK_SDK_EXPORT const char *VSSDKVornikPlatformPersistenceClientFunctions_VORNIK_PERSISTENCE_FILE_NAME(void);

/* Opens the suite `persistenceFileName` and excludes its file from backups. Owned. Fails (bridged
 * illegal-state error) for a name that names no suite: empty, starting with ".", holding "/", the
 * global domain's name or the bundle identifier; or for NULL. */
VORNIK_SDK_EXPORT VSSDKVornikPlatformPersistenceClient *VSSDKVornikPlatformPersistenceClient_initWithPersistenceFileName(
    const char *persistenceFileName, VornikError **error);
/* Stores `data` under `key`, replacing an earlier value. A write that cannot reach the disk is
 * dropped, as the platform does. False (with an error) for NULL arguments. */
VORNIK_SDK_EXPORT bool VSSDKVornikPlatformPersistenceClient_saveDataKey_data(VSSDKVornikPlatformPersistenceClient *client,
                                                                            const char *key, const char *data,
                                                                            VornikError **error);
/* The text under `key` (owned), or NULL when absent, holding something else, or for NULL
 * arguments. */
VORNIK_SDK_EXPORT char *VSSDKVornikPlatformPersistenceClient_getDataKey(VSSDKVornikPlatformPersistenceClient *client,
                                                                       const char *key);
/* Removes `key`; nothing happens when it is absent. False (with an error) for NULL arguments. */
VORNIK_SDK_EXPORT bool VSSDKVornikPlatformPersistenceClient_removeDataKey(VSSDKVornikPlatformPersistenceClient *client,
                                                                         const char *key, VornikError **error);
/* Removes every value of the suite and its file; the store stays usable. Does nothing for NULL. */
VORNIK_SDK_EXPORT void VSSDKVornikPlatformPersistenceClient_reset(VSSDKVornikPlatformPersistenceClient *client);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_SHARED_EXPORT_VSSDKPERSISTENCE_H */
