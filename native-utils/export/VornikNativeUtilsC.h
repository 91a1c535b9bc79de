/* The C interface of VornikNativeUtils: the encryption manager, CAPTCHA provider and DFP
 * provider.
 *
 * Every function follows the conventions of the libraries' C core, stated once in
 * <vornik/platform/export/VornikPlatformC.h> (handles, VornikFree, VornikError out-parameters,
 * completions called exactly once). What this library adds: the synchronous functions run on the
 * caller's thread. Keychain failures are errors in the domain "com.vornik.native.encryption" with
 * the keychain status as code (0 where there is none) and one user-information entry; failures of
 * the cryptography framework keep their own domain; any other failure (a NULL argument, out of
 * range) is an error in the domain "com.vornik.native.encryption" with code 0 and its text as
 * localized description. */
#ifndef VORNIK_NATIVE_UTILS_EXPORT_VORNIKNATIVEUTILSC_H
#define VORNIK_NATIVE_UTILS_EXPORT_VORNIKNATIVEUTILSC_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "vornik/native-utils/Export.h"
#include "vornik/platform/export/VornikPlatformC.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VornikEncryptionManager VornikEncryptionManager;
typedef struct VornikCAPTCHAProvider VornikCAPTCHAProvider;
typedef struct VornikDFPProvider VornikDFPProvider;
typedef struct VornikRecaptchaClient VornikRecaptchaClient;

/* A completion that receives one text, borrowed for the call (copy it to keep it). */
typedef void (*VornikNativeTextCompletion)(void *context, const char *text);
/* A completion without a value. */
typedef void (*VornikNativeVoidCompletion)(void *context);

/* ---- Encryption manager ------------------------------------------------------------------------ */

/* The process-wide manager, created on first use and never destroyed (borrowed; never NULL
 * unless out of memory). */
VORNIK_NATIVE_EXPORT VornikEncryptionManager *VornikEncryptionManager_shared(void);
/* A new manager of its own (owned) on the process's keychain, as the shared one is; NULL when out
 * of memory. */
VORNIK_NATIVE_EXPORT VornikEncryptionManager *VornikEncryptionManager_init(void);

/* The key of item `name`: read it, or make a 32-byte key and store it when there is none. */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_getEncryptionKeyWithName_error(VornikEncryptionManager *manager,
                                                                                const char *name,
                                                                                VornikBytes *key,
                                                                                VornikError **error);
/* AES-GCM: the combined blob (12-byte nonce, ciphertext, 16-byte tag) and back. */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_encryptDataWithPlainText_withKeyData_error(
    VornikEncryptionManager *manager, const uint8_t *plainText, size_t plainTextLength, const uint8_t *keyData,
    size_t keyLength, VornikBytes *result, VornikError **error);
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_decryptDataWithEncryptedData_withKeyData_error(
    VornikEncryptionManager *manager, const uint8_t *encryptedData, size_t encryptedLength, const uint8_t *keyData,
    size_t keyLength, VornikBytes *result, VornikError **error);
/* Deletes item `name` (a missing item is not an error). */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_deleteEncryptionKeyWithName_error(VornikEncryptionManager *manager,
                                                                                   const char *name,
                                                                                   VornikError **error);
/* Stores `keyData` in the biometry-protected item `name`, and reads it back (which asks for
 * biometry). */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_persistBiometricKeyDataWithName_keyData_error(
    VornikEncryptionManager *manager, const char *name, const uint8_t *keyData, size_t keyLength,
    VornikError **error);
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_getBiometricKeyDataWithName_error(VornikEncryptionManager *manager,
                                                                                   const char *name,
                                                                                   VornikBytes *result,
                                                                                   VornikError **error);
/* 32 secure random bytes. Answers false only for NULL arguments or when out of memory. */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_generateCodeVerifier(VornikEncryptionManager *manager,
                                                                       VornikBytes *result);
/* SHA-256 of `challenge`. */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_generateCodeChallengeWithChallenge(VornikEncryptionManager *manager,
                                                                                     const uint8_t *challenge,
                                                                                     size_t length,
                                                                                     VornikBytes *result);
/* A new Ed25519 key pair (32 bytes each). */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_generateEd25519KeyPair(VornikEncryptionManager *manager,
                                                                         VornikBytes *publicKey,
                                                                         VornikBytes *privateKey);
/* The 64-byte signature of `challenge` with the private key `key`. */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_signEd25519WithKey_challenge_error(
    VornikEncryptionManager *manager, const uint8_t *key, size_t keyLength, const uint8_t *challenge,
    size_t challengeLength, VornikBytes *result, VornikError **error);
/* The 32-byte public key of a private key. */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_deriveEd25519PublicKeyFromPrivateKeyBytesWithPrivateKeyData_error(
    VornikEncryptionManager *manager, const uint8_t *privateKeyData, size_t length, VornikBytes *result,
    VornikError **error);
/* The keys of earlier installs; false on any failure (no error is given). Never write. */
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_getLegacyNativeEncryptionKey(VornikEncryptionManager *manager,
                                                                               VornikBytes *result);
VORNIK_NATIVE_EXPORT bool VornikEncryptionManager_getLegacyReactNativeEncryptionKey(VornikEncryptionManager *manager,
                                                                                    VornikBytes *result);
/* Decrypts a value of an earlier install (owned text), or NULL on any failure. */
VORNIK_NATIVE_EXPORT char *VornikEncryptionManager_decryptDataFromLegacyInstallWithEncryptedData_keyData(
    VornikEncryptionManager *manager, const uint8_t *encryptedData, size_t encryptedLength, const uint8_t *keyData,
    size_t keyLength);

/* ---- CAPTCHA provider --------------------------------------------------------------------------
 * reCAPTCHA tokens for the login action from at most one client, made for the project's site key.
 * It never fails: without a client, when the service fails, or when the call cannot start (a NULL
 * argument included), it answers the empty text. The asynchronous functions return at once; their
 * completion runs exactly once, on a thread of the I/O dispatcher. A NULL completion is allowed:
 * the work runs, nothing is called. */

/* The process-wide provider, created on first use and never destroyed (borrowed). */
VORNIK_NATIVE_EXPORT VornikCAPTCHAProvider *VornikCAPTCHAProvider_shared(void);
/* True when a client is held. Synchronous; false for NULL. */
VORNIK_NATIVE_EXPORT bool VornikCAPTCHAProvider_isConfigured(VornikCAPTCHAProvider *provider);
/* A token for the login action, or "" (no client, the service failed, or a NULL provider). */
VORNIK_NATIVE_EXPORT void VornikCAPTCHAProvider_executeRecaptchaWithCompletionHandler(
    VornikCAPTCHAProvider *provider, VornikNativeTextCompletion completion, void *context);
/* Fetches a client for `siteKey` and holds it in place of the one before (a failed fetch keeps the
 * old one); `completion` runs when it ended, whatever the outcome (also for a NULL `provider` or
 * `siteKey`, which fetch nothing). */
VORNIK_NATIVE_EXPORT void VornikCAPTCHAProvider_setCaptchaClientWithSiteKey_completionHandler(
    VornikCAPTCHAProvider *provider, const char *siteKey, VornikNativeVoidCompletion completion, void *context);

/* The client held (owned), or NULL when none is held or for NULL. */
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
 * description is the library's message text; a call that cannot start (a NULL argument, a
 * timeout out of range) fails with code 0. Completions run exactly once, on a thread of the
 * service (or of the I/O dispatcher for a call that cannot start); their handle and error are
 * borrowed for the call. A NULL completion is allowed: the work runs, nothing is called. Without
 * the service on this machine every fetch fails with code 5. */

/* The longest timeout that VornikRecaptchaClient_executeAction_timeout_completionHandler takes:
 * 100 years, in milliseconds. */
#define VORNIK_RECAPTCHA_MAX_TIMEOUT_MILLIS 3153600000000LL

/* Receives a client (keep it with VornikRetain), or NULL and the failure. */
typedef void (*VornikRecaptchaClientCompletion)(void *context, VornikRecaptchaClient *client,
                                                VornikError *error);
/* Receives a token, or NULL and the failure. */
typedef void (*VornikRecaptchaTokenCompletion)(void *context, const char *token, VornikError *error);

/* Fetches a client for `siteKey` (passed unchanged). */
VORNIK_NATIVE_EXPORT void VornikRecaptchaClient_fetchClientWithSiteKey_completionHandler(
    const char *siteKey, VornikRecaptchaClientCompletion completion, void *context);
/* Executes `action` (NULL: the library's login action, "login"); the service gives up after
 * `timeoutMillis` (0 or less: the library's default; above VORNIK_RECAPTCHA_MAX_TIMEOUT_MILLIS
 * refused). */
VORNIK_NATIVE_EXPORT void VornikRecaptchaClient_executeAction_timeout_completionHandler(
    VornikRecaptchaClient *client, const char *action, int64_t timeoutMillis, VornikRecaptchaTokenCompletion completion,
    void *context);
/* True when both handles stand for the same client; true for two NULLs. */
VORNIK_NATIVE_EXPORT bool VornikRecaptchaClient_isEqual(const VornikRecaptchaClient *a, const VornikRecaptchaClient *b);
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
 * NULL) exactly once, on a thread of the I/O dispatcher; a call that cannot start (a NULL
 * provider) answers the failure's message as its error text. */
VORNIK_NATIVE_EXPORT void VornikDFPProvider_getTelemetryIdWithCompletionHandler(VornikDFPProvider *provider,
                                                                               VornikNativeTextCompletion completion,
                                                                               void *context);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_NATIVE_UTILS_EXPORT_VORNIKNATIVEUTILSC_H */
