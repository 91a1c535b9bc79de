/* The C interface of VornikNativeUtils: the process-wide encryption manager, CAPTCHA provider and
 * DFP provider.
 *
 * Conventions. Every function is synchronous, runs on the caller's thread and may be called from
 * any thread. Byte arguments are a pointer and a length, copied during the call (NULL is allowed
 * with length 0). Byte results are VornikNativeBytes whose `bytes` the caller frees with
 * VornikNative_free (NULL when empty); text results are freed the same way. A failing call
 * answers false or NULL and, when the caller passed a non-NULL `error` out-parameter, stores an
 * owned VornikNativeError there (free with VornikNativeError_free); on success it never touches
 * the out-parameter. Keychain failures are errors in the domain "com.vornik.native.encryption"
 * with the keychain status as code (0 where there is none) and one user-information entry;
 * failures of the cryptography framework keep their own domain. No C++ exception leaves a
 * function of this interface. */
#ifndef VORNIK_NATIVE_UTILS_EXPORT_VORNIKNATIVEUTILSC_H
#define VORNIK_NATIVE_UTILS_EXPORT_VORNIKNATIVEUTILSC_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "vornik/native-utils/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VornikEncryptionManager VornikEncryptionManager;
typedef struct VornikNativeError VornikNativeError;
typedef struct VornikCAPTCHAProvider VornikCAPTCHAProvider;
typedef struct VornikDFPProvider VornikDFPProvider;
typedef struct VornikRecaptchaClient VornikRecaptchaClient;

/* A completion that receives one text, borrowed for the call (copy it to keep it). */
typedef void (*VornikNativeTextCompletion)(void *context, const char *text);
/* A completion without a value. */
typedef void (*VornikNativeVoidCompletion)(void *context);

typedef struct VornikNativeBytes {
  uint8_t *bytes;
  size_t length;
} VornikNativeBytes;

/* Frees a byte buffer or text that this interface returned. NULL does nothing. */
VORNIK_NATIVE_EXPORT void VornikNative_free(void *memory);

/* The error's domain (borrowed until the error is freed); "" for NULL. */
VORNIK_NATIVE_EXPORT const char *VornikNativeError_domain(const VornikNativeError *error);
VORNIK_NATIVE_EXPORT int64_t VornikNativeError_code(const VornikNativeError *error);
/* The localized description (owned text); NULL for NULL. */
VORNIK_NATIVE_EXPORT char *VornikNativeError_localizedDescription(const VornikNativeError *error);
/* Number of user-information entries, and the key and text value of entry `index` (owned texts;
 * a non-text value is given as its text form). False for an index out of range or NULL. */
VORNIK_NATIVE_EXPORT size_t VornikNativeError_userInfoCount(const VornikNativeError *error);
VORNIK_NATIVE_EXPORT bool VornikNativeError_userInfoAt(const VornikNativeError *error, size_t index, char **key,
                                                       char **value);
VORNIK_NATIVE_EXPORT void VornikNativeError_free(VornikNativeError *error);

/* The process-wide manager, created on first use and never destroyed (borrowed; never NULL
 * unless out of memory). */
VORNIK_NATIVE_EXPORT VornikEncryptionManager *VornikEncryptionManager_shared(void);

/* The key of item `name`: read it, or make a 32-byte key and store it when there is none. */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_getEncryptionKeyWithName_error(VornikEncryptionManager *manager,
                                                                                const char *name,
                                                                                VornikNativeBytes *key,
                                                                                VornikNativeError **error);
/* AES-GCM: the combined blob (12-byte nonce, ciphertext, 16-byte tag) and back. */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_encryptDataWithPlainText_withKeyData_error(
    VornikEncryptionManager *manager, const uint8_t *plainText, size_t plainTextLength, const uint8_t *keyData,
    size_t keyLength, VornikNativeBytes *result, VornikNativeError **error);
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_decryptDataWithEncryptedData_withKeyData_error(
    VornikEncryptionManager *manager, const uint8_t *encryptedData, size_t encryptedLength, const uint8_t *keyData,
    size_t keyLength, VornikNativeBytes *result, VornikNativeError **error);
/* Deletes item `name` (a missing item is not an error). */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_deleteEncryptionKeyWithName_error(VornikEncryptionManager *manager,
                                                                                   const char *name,
                                                                                   VornikNativeError **error);
/* Stores `keyData` in the biometry-protected item `name`, and reads it back (which asks for
 * biometry). */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_persistBiometricKeyDataWithName_keyData_error(
    VornikEncryptionManager *manager, const char *name, const uint8_t *keyData, size_t keyLength,
    VornikNativeError **error);
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_getBiometricKeyDataWithName_error(VornikEncryptionManager *manager,
                                                                                   const char *name,
                                                                                   VornikNativeBytes *result,
                                                                                   VornikNativeError **error);
/* 32 secure random bytes. Answers false only for NULL arguments or when out of memory. */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_generateCodeVerifier(VornikEncryptionManager *manager,
                                                                       VornikNativeBytes *result);
/* SHA-256 of `challenge`. */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_generateCodeChallengeWithChallenge(VornikEncryptionManager *manager,
                                                                                     const uint8_t *challenge,
                                                                                     size_t length,
                                                                                     VornikNativeBytes *result);
/* A new Ed25519 key pair (32 bytes each). */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_generateEd25519KeyPair(VornikEncryptionManager *manager,
                                                                         VornikNativeBytes *publicKey,
                                                                         VornikNativeBytes *privateKey);
/* The 64-byte signature of `challenge` with the private key `key`. */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_signEd25519WithKey_challenge_error(
    VornikEncryptionManager *manager, const uint8_t *key, size_t keyLength, const uint8_t *challenge,
    size_t challengeLength, VornikNativeBytes *result, VornikNativeError **error);
/* The 32-byte public key of a private key. */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_deriveEd25519PublicKeyFromPrivateKeyBytesWithPrivateKeyData_error(
    VornikEncryptionManager *manager, const uint8_t *privateKeyData, size_t length, VornikNativeBytes *result,
    VornikNativeError **error);
/* The keys of earlier installs; false on any failure (no error is given). Never write. */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_getLegacyNativeEncryptionKey(VornikEncryptionManager *manager,
                                                                               VornikNativeBytes *result);
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_getLegacyReactNativeEncryptionKey(VornikEncryptionManager *manager,
                                                                                    VornikNativeBytes *result);
/* Decrypts a value of an earlier install (owned text), or NULL on any failure. */
VORNIK_NATIVE_EXPORT char *VornikEncryptionManager_decryptDataFromLegacyInstallWithEncryptedData_keyData(
    VornikEncryptionManager *manager, const uint8_t *encryptedData, size_t encryptedLength, const uint8_t *keyData,
    size_t keyLength);

/* ---- CAPTCHA provider --------------------------------------------------------------------------
 * reCAPTCHA tokens for the login action from at most one client, made for the project's site key.
 * It never fails: without a client, or when the service fails, it answers the empty text. The
 * asynchronous functions return at once; their completion runs exactly once, on a thread of the
 * I/O dispatcher, never inline. A NULL completion is allowed: the work runs, nothing is called. */

/* The process-wide provider, created on first use and never destroyed (borrowed). */
VORNIK_NATIVE_EXPORT VornikCAPTCHAProvider *VornikCAPTCHAProvider_shared(void);
/* True when a client is held. Synchronous; false for NULL. */
VORNIK_NATIVE_EXPORT bool VornikCAPTCHAProvider_isConfigured(VornikCAPTCHAProvider *provider);
/* A token for the login action, or "" (no client, or the service failed). Does nothing for a NULL
 * provider. */
VORNIK_NATIVE_EXPORT void VornikCAPTCHAProvider_executeRecaptchaWithCompletionHandler(
    VornikCAPTCHAProvider *provider, VornikNativeTextCompletion completion, void *context);
/* Fetches a client for `siteKey` and holds it in place of the one before (a failed fetch keeps the
 * old one); `completion` runs when it ended, whatever the outcome. Does nothing for NULL
 * `provider` or `siteKey`. */
VORNIK_NATIVE_EXPORT void VornikCAPTCHAProvider_setCaptchaClientWithSiteKey_completionHandler(
    VornikCAPTCHAProvider *provider, const char *siteKey, VornikNativeVoidCompletion completion, void *context);

/* The client held (owned: free with VornikRecaptchaClient_free), or NULL when none is held or for
 * NULL. */
VORNIK_NATIVE_EXPORT VornikRecaptchaClient *VornikCAPTCHAProvider_captchaClient(VornikCAPTCHAProvider *provider);
/* Holds `client` (NULL: none) in place of the client held before; the caller keeps its handle.
 * Does nothing for a NULL provider. */
VORNIK_NATIVE_EXPORT void VornikCAPTCHAProvider_setCaptchaClient(VornikCAPTCHAProvider *provider,
                                                                  VornikRecaptchaClient *client);

/* ---- reCAPTCHA client --------------------------------------------------------------------------
 * A client of the reCAPTCHA Enterprise service, made for one site key by the service's library.
 * A handle is one reference to a client; the client is shared by its handles and by the providers
 * that hold it, and is thread-safe. Failures of the service are errors in the domain
 * "com.vornik.native.recaptcha" whose code is the library's error code (0 unknown, 1 network
 * error, 2 invalid site key, 3 invalid action, 4 timeout, 5 unavailable) and whose localized
 * description is the library's message text. Completions run exactly once, on a thread of the
 * service, never inside the call that starts them; their handle and error are borrowed for the
 * call. A NULL completion is allowed: the work runs, nothing is called. Without the service on
 * this machine every fetch fails with code 5. */

/* Receives a client (keep it with VornikRecaptchaClient_copy), or NULL and the failure. */
typedef void (*VornikRecaptchaClientCompletion)(void *context, VornikRecaptchaClient *client,
                                                VornikNativeError *error);
/* Receives a token, or NULL and the failure. */
typedef void (*VornikRecaptchaTokenCompletion)(void *context, const char *token, VornikNativeError *error);

/* Fetches a client for `siteKey` (passed unchanged). Does nothing for a NULL `siteKey`. */
VORNIK_NATIVE_EXPORT void VornikRecaptchaClient_fetchClientWithSiteKey_completionHandler(
    const char *siteKey, VornikRecaptchaClientCompletion completion, void *context);
/* Executes `action` (NULL: the library's login action, "login"); the service gives up after
 * `timeoutMillis` (0 or less: the library's default). Does nothing for a NULL client. */
VORNIK_NATIVE_EXPORT void VornikRecaptchaClient_executeAction_timeout_completionHandler(
    VornikRecaptchaClient *client, const char *action, int64_t timeoutMillis, VornikRecaptchaTokenCompletion completion,
    void *context);
/* Another handle of the same client (owned); NULL for NULL or when out of memory. */
VORNIK_NATIVE_EXPORT VornikRecaptchaClient *VornikRecaptchaClient_copy(const VornikRecaptchaClient *client);
/* True when both handles stand for the same client; true for two NULLs. */
VORNIK_NATIVE_EXPORT bool VornikRecaptchaClient_isEqual(const VornikRecaptchaClient *a, const VornikRecaptchaClient *b);
/* Frees a handle; the client lives on in its other holders. NULL does nothing. */
VORNIK_NATIVE_EXPORT void VornikRecaptchaClient_free(VornikRecaptchaClient *client);

/* ---- DFP provider ------------------------------------------------------------------------------
 * Telemetry ids from the process-wide telemetry object (VornikDFP), configured with the project's
 * public token and the telemetry service's domain. */

/* The process-wide provider, created on first use and never destroyed (borrowed). Its creation
 * schedules the telemetry library's process-wide web view. */
VORNIK_NATIVE_EXPORT VornikDFPProvider *VornikDFPProvider_shared(void);
/* Hands `publicToken` (copied, unchecked) and `dfppaDomain` (nullable: the library's default
 * submit URL) to the telemetry object; only the domain's host part is used. Synchronous. Does
 * nothing for NULL `provider` or `publicToken`. */
VORNIK_NATIVE_EXPORT void VornikDFPProvider_configureWithPublicToken_dfppaDomain(VornikDFPProvider *provider,
                                                                               const char *publicToken,
                                                                               const char *dfppaDomain);
/* One telemetry run: `completion` receives the 36-character telemetry id or an error text (never
 * NULL) exactly once, on a thread of the I/O dispatcher. Does nothing for a NULL provider. */
VORNIK_NATIVE_EXPORT void VornikDFPProvider_getTelemetryIdWithCompletionHandler(VornikDFPProvider *provider,
                                                                               VornikNativeTextCompletion completion,
                                                                               void *context);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_NATIVE_UTILS_EXPORT_VORNIKNATIVEUTILSC_H */
