/* The C interface of secure storage: the encryption client, the encrypted persistence client, the
 * PKCE client and their errors. Conventions are those of VSSDKBase.h. Byte arrays cross as a
 * pointer and a length (copied during the call) and come back as VornikBytes (owned). */
#ifndef VORNIK_SHARED_EXPORT_VSSDKSTORAGE_H
#define VORNIK_SHARED_EXPORT_VSSDKSTORAGE_H

#include "vornik/shared/export/VSSDKBase.h"
#include "vornik/shared/export/VSSDKData.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VSSDKVornikPersistenceClient VSSDKVornikPersistenceClient;
typedef struct VSSDKPKCEClient VSSDKPKCEClient;
typedef VornikException VSSDKVornikEncryptionError;
typedef VornikException VSSDKEd25519Error;
typedef VornikException VSSDKPermanentKeyFailureException;
typedef VornikException VSSDKMissingPKCEException;

/* A completion that receives bytes (borrowed for the call; NULL with length 0 when empty). */
typedef void (*VSSDKBytesCompletion)(void *context, const uint8_t *bytes, size_t length, VornikError *error);

/* ---- Errors --------------------------------------------------------------------------------------- */

/* Error families of the storage layer (owned); `message` required, `cause` nullable. */
VORNIK_SDK_EXPORT VSSDKVornikEncryptionError *VSSDKVornikEncryptionError_initWithMessage(const char *message,
                                                                                         VornikError **error);
VORNIK_SDK_EXPORT VSSDKEd25519Error *VSSDKEd25519Error_initWithMessage(const char *message, VornikError **error);
VORNIK_SDK_EXPORT VSSDKPermanentKeyFailureException *VSSDKPermanentKeyFailureException_initWithCause(
    VornikException *cause);
/* Value semantics of PermanentKeyFailureException: equal when both are of that type with equal
 * causes; hash; a copy with another cause (nullable). Neutral answers for other classes. */
VORNIK_SDK_EXPORT bool VSSDKPermanentKeyFailureException_isEqual(const VSSDKPermanentKeyFailureException *a,
                                                                 const VSSDKPermanentKeyFailureException *b);
VORNIK_SDK_EXPORT int32_t VSSDKPermanentKeyFailureException_hash(const VSSDKPermanentKeyFailureException *failure);
VORNIK_SDK_EXPORT VSSDKPermanentKeyFailureException *VSSDKPermanentKeyFailureException_doCopyCause(
    const VSSDKPermanentKeyFailureException *failure, VornikException *cause, VornikError **error);
VORNIK_SDK_EXPORT VSSDKMissingPKCEException *VSSDKMissingPKCEException_init(void);

/* ---- Encryption client ---------------------------------------------------------------------------- */
/* Every operation is synchronous and runs on the caller's thread, any thread. Failures are the
 * bridged VornikEncryptionError (Ed25519Error for the three Ed25519 operations) whose message is
 * a fixed prefix and the native error's description. */

/* Reads (or creates and stores) the master key "VornikMobileMasterKey" once. Owned. */
/* The conversions between byte arrays and platform data objects, which on the C interface are
 * both a pointer and a length: each answers an owned copy in `result` (NULL bytes when empty).
 * toByteArray refuses 2^31 bytes or more (invalid argument), which a byte array cannot hold. */
VORNIK_SDK_EXPORT bool VSSDKVornikEncryptionClientFunctions_toByteArray(const uint8_t *data, size_t length,
                                                                       VornikBytes *result, VornikError **error);
VORNIK_SDK_EXPORT bool VSSDKByteArray_toNSData(const uint8_t *bytes, size_t length, VornikBytes *result,
                                               VornikError **error);

VORNIK_SDK_EXPORT VSSDKVornikEncryptionClient *VSSDKVornikEncryptionClient_init(VornikError **error);
/* AES-GCM under the master key: the combined blob (nonce, ciphertext, tag). False on failure. */
VORNIK_SDK_EXPORT bool VSSDKVornikEncryptionClient_encryptData(const VSSDKVornikEncryptionClient *client,
                                                              const uint8_t *data, size_t length, VornikBytes *result,
                                                              VornikError **error);
VORNIK_SDK_EXPORT bool VSSDKVornikEncryptionClient_decryptData(const VSSDKVornikEncryptionClient *client,
                                                              const uint8_t *data, size_t length, VornikBytes *result,
                                                              VornikError **error);
/* Stores `data` in the biometry-protected item `name`. */
VORNIK_SDK_EXPORT bool VSSDKVornikEncryptionClient_createBiometricKeyName_data(const VSSDKVornikEncryptionClient *client,
                                                                              const char *name, const uint8_t *data,
                                                                              size_t length, VornikError **error);
VORNIK_SDK_EXPORT bool VSSDKVornikEncryptionClient_retrieveBiometricKeyName(const VSSDKVornikEncryptionClient *client,
                                                                           const char *name, VornikBytes *result,
                                                                           VornikError **error);
VORNIK_SDK_EXPORT bool VSSDKVornikEncryptionClient_deleteBiometricKeyName(const VSSDKVornikEncryptionClient *client,
                                                                         const char *name, VornikError **error);
/* Deletes the master key item. */
VORNIK_SDK_EXPORT bool VSSDKVornikEncryptionClient_deleteKey(const VSSDKVornikEncryptionClient *client,
                                                            VornikError **error);
/* 32 random bytes. */
VORNIK_SDK_EXPORT bool VSSDKVornikEncryptionClient_generateCodeVerifier(const VSSDKVornikEncryptionClient *client,
                                                                       VornikBytes *result, VornikError **error);
/* SHA-256 of the given bytes. */
VORNIK_SDK_EXPORT bool VSSDKVornikEncryptionClient_generateCodeChallengeCodeVerifier(
    const VSSDKVornikEncryptionClient *client, const uint8_t *codeVerifier, size_t length, VornikBytes *result,
    VornikError **error);
/* The 64-byte Ed25519 signature of `data` with the private key `key`. */
VORNIK_SDK_EXPORT bool VSSDKVornikEncryptionClient_signEd25519Key_data(const VSSDKVornikEncryptionClient *client,
                                                                      const uint8_t *key, size_t keyLength,
                                                                      const uint8_t *data, size_t dataLength,
                                                                      VornikBytes *result, VornikError **error);
/* A new key pair without an encrypted private key. Owned. */
VORNIK_SDK_EXPORT VSSDKEd25519KeyPair *VSSDKVornikEncryptionClient_generateEd25519KeyPair(
    const VSSDKVornikEncryptionClient *client, VornikError **error);
/* The 32-byte public key of a private key. */
VORNIK_SDK_EXPORT bool VSSDKVornikEncryptionClient_deriveEd25519PublicKeyFromPrivateKeyBytesPrivateKeyBytes(
    const VSSDKVornikEncryptionClient *client, const uint8_t *privateKeyBytes, size_t length, VornikBytes *result,
    VornikError **error);

/* ---- Persistence client --------------------------------------------------------------------------- */

/* The encrypted store over the platform store; its operations run on `dispatcher`. All three
 * arguments required. Owned. */
VORNIK_SDK_EXPORT VSSDKVornikPersistenceClient *
VSSDKVornikPersistenceClient_initWithDispatcher_encryptionClient_platformPersistenceClient(
    VSSDKDispatcher *dispatcher, VSSDKVornikEncryptionClient *encryptionClient,
    VSSDKVornikPlatformPersistenceClient *platformPersistenceClient, VornikError **error);
/* Readers (borrowed). */
VORNIK_SDK_EXPORT VSSDKDispatcher *VSSDKVornikPersistenceClient_dispatcher(const VSSDKVornikPersistenceClient *client);
VORNIK_SDK_EXPORT VSSDKVornikEncryptionClient *VSSDKVornikPersistenceClient_encryptionClient(
    const VSSDKVornikPersistenceClient *client);
VORNIK_SDK_EXPORT VSSDKVornikPlatformPersistenceClient *VSSDKVornikPersistenceClient_platformPersistenceClient(
    const VSSDKVornikPersistenceClient *client);
/* `save` and `get` need the value type's serializer where they are called; on the exported
 * interface they do nothing and always complete with an illegal-state failure. */
VORNIK_SDK_EXPORT void VSSDKVornikPersistenceClient_saveKey_data_completionHandler(VSSDKVornikPersistenceClient *client,
                                                                                  const char *key, const char *data,
                                                                                  VSSDKVoidCompletion completion,
                                                                                  void *context);
VORNIK_SDK_EXPORT void VSSDKVornikPersistenceClient_getKey_default_completionHandler(
    VSSDKVornikPersistenceClient *client, const char *key, const char *defaultValue, VSSDKTextCompletion completion,
    void *context);
/* Removes the value under `key`. */
VORNIK_SDK_EXPORT void VSSDKVornikPersistenceClient_removeKey_completionHandler(VSSDKVornikPersistenceClient *client,
                                                                               const char *key,
                                                                               VSSDKVoidCompletion completion,
                                                                               void *context);

/* ---- PKCE client ----------------------------------------------------------------------------------- */

/* Both required. Owned. */
VORNIK_SDK_EXPORT VSSDKPKCEClient *VSSDKPKCEClient_initWithEncryptionClient_persistenceClient(
    VSSDKVornikEncryptionClient *encryptionClient, VSSDKVornikPersistenceClient *persistenceClient, VornikError **error);
/* Makes, stores and answers a new code pair (a VSSDKPKCECodePair, borrowed for the callback). */
VORNIK_SDK_EXPORT void VSSDKPKCEClient_createWithCompletionHandler(VSSDKPKCEClient *client,
                                                                  VSSDKObjectCompletion completion, void *context);
/* The stored pair, or a NULL result when none is stored. */
VORNIK_SDK_EXPORT void VSSDKPKCEClient_retrieveWithCompletionHandler(VSSDKPKCEClient *client,
                                                                    VSSDKObjectCompletion completion, void *context);
/* Removes the stored pair. */
VORNIK_SDK_EXPORT void VSSDKPKCEClient_revokeWithCompletionHandler(VSSDKPKCEClient *client,
                                                                  VSSDKVoidCompletion completion, void *context);

/* ---- Text helper ----------------------------------------------------------------------------------- */

/* `text` with "+" -> "-", "/" -> "_" and "=" removed (owned); NULL for NULL. */
VORNIK_SDK_EXPORT char *VSSDKStringExtFunctions_vornikUrlEncode(const char *text);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_SHARED_EXPORT_VSSDKSTORAGE_H */
