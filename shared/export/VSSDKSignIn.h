/* The C interface of the sign-in providers: passkeys, the biometric key, and the JSON helper that
 * writes their results as tagged JSON. Conventions are those of VSSDKBase.h. Completions run
 * exactly once on a worker thread of the I/O dispatcher. */
#ifndef VORNIK_SHARED_EXPORT_VSSDKSIGNIN_H
#define VORNIK_SHARED_EXPORT_VSSDKSIGNIN_H

#include "vornik/shared/export/VSSDKBase.h"
#include "vornik/shared/export/VSSDKData.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VSSDKPasskeysParameters VSSDKPasskeysParameters;
typedef struct VSSDKBiometricPromptData VSSDKBiometricPromptData;
typedef struct VSSDKBiometricsParameters VSSDKBiometricsParameters;
typedef struct VSSDKBiometricsAvailability VSSDKBiometricsAvailability;
typedef struct VSSDKJsonSerDeHelper VSSDKJsonSerDeHelper;
/* The platform implementations are handles of their interface types. */
typedef VSSDKIPasskeyProvider VSSDKPasskeyProvider;
typedef VSSDKIBiometricsProvider VSSDKBiometricsProvider;

/* ---- Passkeys ------------------------------------------------------------------------------------- */

/* `domain` required; `sessionDurationMinutes` nullable (absent). Owned. The short forms take an
 * absent duration and preferImmediatelyAvailableCredentials = true unless they name it. */
VORNIK_SDK_EXPORT VSSDKPasskeysParameters *VSSDKPasskeysParameters_initWithDomain(const char *domain,
                                                                                  VornikError **error);
VORNIK_SDK_EXPORT VSSDKPasskeysParameters *VSSDKPasskeysParameters_initWithDomain_sessionDurationMinutes(
    const char *domain, int32_t sessionDurationMinutes, VornikError **error);
VORNIK_SDK_EXPORT VSSDKPasskeysParameters *VSSDKPasskeysParameters_initWithDomain_preferImmediatelyAvailableCredentials(
    const char *domain, bool preferImmediatelyAvailableCredentials, VornikError **error);
VORNIK_SDK_EXPORT VSSDKPasskeysParameters *
VSSDKPasskeysParameters_initWithDomain_sessionDurationMinutes_preferImmediatelyAvailableCredentials(
    const char *domain, const int32_t *sessionDurationMinutes, bool preferImmediatelyAvailableCredentials,
    VornikError **error);
VORNIK_SDK_EXPORT const char *VSSDKPasskeysParameters_domain(const VSSDKPasskeysParameters *parameters);
/* False when absent (or for NULL); else stores the duration. */
VORNIK_SDK_EXPORT bool VSSDKPasskeysParameters_sessionDurationMinutes(const VSSDKPasskeysParameters *parameters,
                                                                      int32_t *minutes);
VORNIK_SDK_EXPORT bool VSSDKPasskeysParameters_preferImmediatelyAvailableCredentials(
    const VSSDKPasskeysParameters *parameters);

/* The platform's passkey provider. Owned. */
VORNIK_SDK_EXPORT VSSDKPasskeyProvider *VSSDKPasskeyProvider_init(VornikError **error);
VORNIK_SDK_EXPORT bool VSSDKIPasskeyProvider_isSupported(const VSSDKIPasskeyProvider *provider);
/* Registers a passkey for the registration options `json` and answers the credential's
 * client-data JSON text. Declared failures: the VornikError family (PasskeysException, whose cause
 * tells what failed) and cancellation. `dispatchers` is accepted and not used (may be NULL). */
VORNIK_SDK_EXPORT void VSSDKIPasskeyProvider_createPublicKeyCredentialParameters_dispatchers_json_completionHandler(
    VSSDKIPasskeyProvider *provider, VSSDKPasskeysParameters *parameters, VSSDKVornikDispatchers *dispatchers,
    const char *json, VSSDKTextCompletion completion, void *context);
/* Signs in with a passkey for the assertion options `json`; as above otherwise. */
VORNIK_SDK_EXPORT void VSSDKIPasskeyProvider_getPublicKeyCredentialParameters_dispatchers_json_completionHandler(
    VSSDKIPasskeyProvider *provider, VSSDKPasskeysParameters *parameters, VSSDKVornikDispatchers *dispatchers,
    const char *json, VSSDKTextCompletion completion, void *context);

/* A passkey provider implemented by the host. isSupported: synchronous, any thread. The two
 * operations run on I/O threads with borrowed arguments (`dispatchers` may be NULL) and finish
 * `completion` with the client-data JSON text or a failure. */
typedef struct VSSDKIPasskeyProviderCallbacks {
  void *context;
  void (*releaseContext)(void *context); /* nullable */
  bool (*isSupported)(void *context);
  void (*createPublicKeyCredential)(void *context, VSSDKPasskeysParameters *parameters,
                                    VSSDKVornikDispatchers *dispatchers, const char *json,
                                    VSSDKHostCompletion *completion);
  void (*getPublicKeyCredential)(void *context, VSSDKPasskeysParameters *parameters,
                                 VSSDKVornikDispatchers *dispatchers, const char *json,
                                 VSSDKHostCompletion *completion);
} VSSDKIPasskeyProviderCallbacks;
/* Owned. Fails for a NULL table or member (releaseContext excepted). */
VORNIK_SDK_EXPORT VSSDKIPasskeyProvider *VSSDKIPasskeyProvider_initWithCallbacks(
    const VSSDKIPasskeyProviderCallbacks *callbacks, VornikError **error);

/* Passkey errors (owned). `cause` required; messages required. */
VORNIK_SDK_EXPORT VornikException *VSSDKPasskeysException_initWithCause(VornikException *cause, VornikError **error);
VORNIK_SDK_EXPORT VornikException *VSSDKPasskeysUnsupportedError_init(void);
VORNIK_SDK_EXPORT VornikException *VSSDKInvalidPasskeyCredentialError_initWithMessage(const char *message,
                                                                                     VornikError **error);
VORNIK_SDK_EXPORT VornikException *VSSDKPasskeyAuthorizationFailedError_initWithMessage(const char *message,
                                                                                       VornikError **error);

/* ---- Biometrics ----------------------------------------------------------------------------------- */

/* `reason` required; titles nullable (the platform's own). Owned. */
VORNIK_SDK_EXPORT VSSDKBiometricPromptData *VSSDKBiometricPromptData_initWithReason_fallbackTitle_cancelTitle(
    const char *reason, const char *fallbackTitle, const char *cancelTitle, VornikError **error);
VORNIK_SDK_EXPORT const char *VSSDKBiometricPromptData_reason(const VSSDKBiometricPromptData *data);
/* Borrowed; NULL when absent. */
VORNIK_SDK_EXPORT const char *VSSDKBiometricPromptData_fallbackTitle(const VSSDKBiometricPromptData *data);
VORNIK_SDK_EXPORT const char *VSSDKBiometricPromptData_cancelTitle(const VSSDKBiometricPromptData *data);

/* With the default prompt texts (a new record each time), or with the given ones (required). */
VORNIK_SDK_EXPORT VSSDKBiometricsParameters *VSSDKBiometricsParameters_initWithSessionDurationMinutes(
    int32_t sessionDurationMinutes, VornikError **error);
VORNIK_SDK_EXPORT VSSDKBiometricsParameters *VSSDKBiometricsParameters_initWithSessionDurationMinutes_promptData(
    int32_t sessionDurationMinutes, VSSDKBiometricPromptData *promptData, VornikError **error);
VORNIK_SDK_EXPORT int32_t VSSDKBiometricsParameters_sessionDurationMinutes(const VSSDKBiometricsParameters *parameters);
/* Borrowed. */
VORNIK_SDK_EXPORT VSSDKBiometricPromptData *VSSDKBiometricsParameters_promptData(
    const VSSDKBiometricsParameters *parameters);

/* The availability family. VornikObject_className names the case: VSSDKBiometricsAvailabilityAvailable,
 * ...AlreadyRegistered, ...RegistrationRevoked, ...UserAuthenticationRequired, ...Unavailable.
 * Constructors answer owned handles. */
VORNIK_SDK_EXPORT VSSDKBiometricsAvailability *VSSDKBiometricsAvailability_available(void);
VORNIK_SDK_EXPORT VSSDKBiometricsAvailability *VSSDKBiometricsAvailability_alreadyRegistered(void);
VORNIK_SDK_EXPORT VSSDKBiometricsAvailability *VSSDKBiometricsAvailability_registrationRevoked(void);
VORNIK_SDK_EXPORT VSSDKBiometricsAvailability *VSSDKBiometricsAvailability_userAuthenticationRequired(void);
/* `reason` and `code` nullable (absent). */
VORNIK_SDK_EXPORT VSSDKBiometricsAvailability *VSSDKBiometricsAvailabilityUnavailable_initWithReason_code(
    const char *reason, const int32_t *code);
/* A new Unavailable with the given fields (copy with new values); NULL for NULL or another case. */
VORNIK_SDK_EXPORT VSSDKBiometricsAvailability *VSSDKBiometricsAvailabilityUnavailable_doCopyReason_code(
    const VSSDKBiometricsAvailability *value, const char *reason, const int32_t *code);
/* Unavailable's fields: reason borrowed (NULL when absent or another case); code answers false
 * when absent or another case. */
VORNIK_SDK_EXPORT const char *VSSDKBiometricsAvailabilityUnavailable_reason(const VSSDKBiometricsAvailability *value);
VORNIK_SDK_EXPORT bool VSSDKBiometricsAvailabilityUnavailable_code(const VSSDKBiometricsAvailability *value,
                                                                    int32_t *code);
/* JSON forms of the family: one object whose "type" holds the case's serial name, then the case's
 * own fields. */
VORNIK_SDK_EXPORT char *VSSDKBiometricsAvailability_encodeToJson(const VSSDKBiometricsAvailability *value);
VORNIK_SDK_EXPORT VSSDKBiometricsAvailability *VSSDKBiometricsAvailability_initWithJson(const char *json,
                                                                                      VornikError **error);
/* JSON forms of the Unavailable case alone (its fields, no "type"); encoding answers NULL for
 * another case. */
VORNIK_SDK_EXPORT char *VSSDKBiometricsAvailabilityUnavailable_encodeToJson(const VSSDKBiometricsAvailability *value);
VORNIK_SDK_EXPORT VSSDKBiometricsAvailability *VSSDKBiometricsAvailabilityUnavailable_initWithJson(
    const char *json, VornikError **error);
VORNIK_SDK_EXPORT bool VSSDKBiometricsAvailability_isEqual(const VSSDKBiometricsAvailability *a,
                                                           const VSSDKBiometricsAvailability *b);
VORNIK_SDK_EXPORT int32_t VSSDKBiometricsAvailability_hash(const VSSDKBiometricsAvailability *value);
/* The text form ("Available", "Unavailable(reason=..., code=...)"), owned. */
VORNIK_SDK_EXPORT char *VSSDKBiometricsAvailability_description(const VSSDKBiometricsAvailability *value);

/* The platform's biometrics provider over an encryption client and a platform store (both
 * required). Owned. */
VORNIK_SDK_EXPORT VSSDKBiometricsProvider *VSSDKBiometricsProvider_initWithEncryptionClient_persistenceClient(
    VSSDKVornikEncryptionClient *encryptionClient, VSSDKVornikPlatformPersistenceClient *persistenceClient,
    VornikError **error);
/* The operations; each declares cancellation only, and hands every other failure over the same
 * bridged way. Text results are standard Base64 (public keys, signatures). */
VORNIK_SDK_EXPORT void VSSDKIBiometricsProvider_createBiometricKeyParameters_completionHandler(
    VSSDKIBiometricsProvider *provider, VSSDKBiometricsParameters *parameters, VSSDKTextCompletion completion,
    void *context);
/* `completion` gets a VSSDKBiometricsAvailability (borrowed). `parameters` is not read (nullable). */
VORNIK_SDK_EXPORT void VSSDKIBiometricsProvider_getAvailabilityParameters_completionHandler(
    VSSDKIBiometricsProvider *provider, VSSDKBiometricsParameters *parameters, VSSDKObjectCompletion completion,
    void *context);
VORNIK_SDK_EXPORT void VSSDKIBiometricsProvider_persistRegistrationRegistrationId_completionHandler(
    VSSDKIBiometricsProvider *provider, const char *registrationId, VSSDKVoidCompletion completion, void *context);
VORNIK_SDK_EXPORT void VSSDKIBiometricsProvider_removeRegistrationWithCompletionHandler(
    VSSDKIBiometricsProvider *provider, VSSDKVoidCompletion completion, void *context);
VORNIK_SDK_EXPORT void VSSDKIBiometricsProvider_retrieveBiometricKeyParameters_completionHandler(
    VSSDKIBiometricsProvider *provider, VSSDKBiometricsParameters *parameters, VSSDKTextCompletion completion,
    void *context);
/* `challenge`: standard Base64 of the bytes to sign. */
VORNIK_SDK_EXPORT void VSSDKIBiometricsProvider_signWithBiometricKeyChallenge_completionHandler(
    VSSDKIBiometricsProvider *provider, const char *challenge, VSSDKTextCompletion completion, void *context);

/* A biometrics provider implemented by the host. Every member runs on an I/O thread with
 * borrowed arguments and finishes `completion`: with a text (createBiometricKey,
 * retrieveBiometricKey, signWithBiometricKey), a VSSDKBiometricsAvailability (getAvailability) or
 * nothing (persistRegistration, removeRegistration); or with a failure. */
typedef struct VSSDKIBiometricsProviderCallbacks {
  void *context;
  void (*releaseContext)(void *context); /* nullable */
  void (*createBiometricKey)(void *context, VSSDKBiometricsParameters *parameters, VSSDKHostCompletion *completion);
  void (*getAvailability)(void *context, VSSDKBiometricsParameters *parameters, VSSDKHostCompletion *completion);
  void (*persistRegistration)(void *context, const char *registrationId, VSSDKHostCompletion *completion);
  void (*removeRegistration)(void *context, VSSDKHostCompletion *completion);
  void (*retrieveBiometricKey)(void *context, VSSDKBiometricsParameters *parameters, VSSDKHostCompletion *completion);
  void (*signWithBiometricKey)(void *context, const char *challenge, VSSDKHostCompletion *completion);
} VSSDKIBiometricsProviderCallbacks;
VORNIK_SDK_EXPORT VSSDKIBiometricsProvider *VSSDKIBiometricsProvider_initWithCallbacks(
    const VSSDKIBiometricsProviderCallbacks *callbacks, VornikError **error);

/* Biometric errors (owned). Messages required; `cause` required. */
VORNIK_SDK_EXPORT VornikException *VSSDKBiometricAuthenticationFailed_initWithMessage(const char *message,
                                                                                     VornikError **error);
VORNIK_SDK_EXPORT VornikException *VSSDKBiometricsUnsupportedError_init(void);
VORNIK_SDK_EXPORT VornikException *VSSDKMissingBiometricKey_init(void);
VORNIK_SDK_EXPORT VornikException *VSSDKUnhandledCryptographyError_initWithCause(VornikException *cause,
                                                                                VornikError **error);
VORNIK_SDK_EXPORT VornikException *VSSDKBiometricsAlreadyEnrolledError_init(void);
VORNIK_SDK_EXPORT VornikException *VSSDKInvalidBiometricAvailabilityError_initWithMessage(const char *message,
                                                                                         VornikError **error);
VORNIK_SDK_EXPORT VornikException *VSSDKMissingBiometricKeyDataError_init(void);

/* ---- JSON helper ---------------------------------------------------------------------------------- */

/* Owned; never fails (NULL only when out of memory). */
VORNIK_SDK_EXPORT VSSDKJsonSerDeHelper *VSSDKJsonSerDeHelper_init(void);
/* Tagged JSON of an availability (owned text). Declares every failure: NULL with an error for a
 * NULL argument or a text that is not UTF-8. */
VORNIK_SDK_EXPORT char *VSSDKJsonSerDeHelper_encodeBiometricsAvailabilityData(const VSSDKJsonSerDeHelper *helper,
                                                                             const VSSDKBiometricsAvailability *data,
                                                                             VornikError **error);
/* {"publicKey":[...],"privateKey":[...]} and "encryptedPrivateKey" when present (owned text). */
VORNIK_SDK_EXPORT char *VSSDKJsonSerDeHelper_encodeEd25519KeyPairData(const VSSDKJsonSerDeHelper *helper,
                                                                     const VSSDKEd25519KeyPair *data,
                                                                     VornikError **error);

/* ---- Passkey option records --------------------------------------------------------------------- */

/* The records read from a passkey options JSON: value records (VSSDKBase.h; `userId` is
 * nullable). Their JSON forms use each field's name as key. */
typedef struct VSSDKPasskeysUser VSSDKPasskeysUser;
typedef struct VSSDKPasskeysRegisterResponse VSSDKPasskeysRegisterResponse;
typedef struct VSSDKPasskeysAuthenticateResponse VSSDKPasskeysAuthenticateResponse;

VORNIK_SDK_EXPORT VSSDKPasskeysUser *VSSDKPasskeysUser_initWithDisplayName_id(const char *displayName, const char *id,
                                                                             VornikError **error);
VORNIK_SDK_EXPORT VSSDKPasskeysUser *VSSDKPasskeysUser_doCopyDisplayName_id(const VSSDKPasskeysUser *user,
                                                                           const char *displayName, const char *id,
                                                                           VornikError **error);
VORNIK_SDK_EXPORT const char *VSSDKPasskeysUser_displayName(const VSSDKPasskeysUser *user);
VORNIK_SDK_EXPORT const char *VSSDKPasskeysUser_id(const VSSDKPasskeysUser *user);
VORNIK_SDK_EXPORT bool VSSDKPasskeysUser_isEqual(const VSSDKPasskeysUser *a, const VSSDKPasskeysUser *b);
VORNIK_SDK_EXPORT int32_t VSSDKPasskeysUser_hash(const VSSDKPasskeysUser *user);
VORNIK_SDK_EXPORT char *VSSDKPasskeysUser_description(const VSSDKPasskeysUser *user);
VORNIK_SDK_EXPORT char *VSSDKPasskeysUser_encodeToJson(const VSSDKPasskeysUser *user);
VORNIK_SDK_EXPORT VSSDKPasskeysUser *VSSDKPasskeysUser_initWithJson(const char *json, VornikError **error);

VORNIK_SDK_EXPORT VSSDKPasskeysRegisterResponse *VSSDKPasskeysRegisterResponse_initWithChallenge_user(
    const char *challenge, const VSSDKPasskeysUser *user, VornikError **error);
VORNIK_SDK_EXPORT VSSDKPasskeysRegisterResponse *VSSDKPasskeysRegisterResponse_doCopyChallenge_user(
    const VSSDKPasskeysRegisterResponse *response, const char *challenge, const VSSDKPasskeysUser *user,
    VornikError **error);
VORNIK_SDK_EXPORT const char *VSSDKPasskeysRegisterResponse_challenge(const VSSDKPasskeysRegisterResponse *response);
VORNIK_SDK_EXPORT VSSDKPasskeysUser *VSSDKPasskeysRegisterResponse_user(const VSSDKPasskeysRegisterResponse *response);
VORNIK_SDK_EXPORT bool VSSDKPasskeysRegisterResponse_isEqual(const VSSDKPasskeysRegisterResponse *a,
                                                             const VSSDKPasskeysRegisterResponse *b);
VORNIK_SDK_EXPORT int32_t VSSDKPasskeysRegisterResponse_hash(const VSSDKPasskeysRegisterResponse *response);
VORNIK_SDK_EXPORT char *VSSDKPasskeysRegisterResponse_description(const VSSDKPasskeysRegisterResponse *response);
VORNIK_SDK_EXPORT char *VSSDKPasskeysRegisterResponse_encodeToJson(const VSSDKPasskeysRegisterResponse *response);
VORNIK_SDK_EXPORT VSSDKPasskeysRegisterResponse *VSSDKPasskeysRegisterResponse_initWithJson(const char *json,
                                                                                           VornikError **error);

VORNIK_SDK_EXPORT VSSDKPasskeysAuthenticateResponse *VSSDKPasskeysAuthenticateResponse_initWithChallenge_userId(
    const char *challenge, const char *userId, VornikError **error);
VORNIK_SDK_EXPORT VSSDKPasskeysAuthenticateResponse *VSSDKPasskeysAuthenticateResponse_doCopyChallenge_userId(
    const VSSDKPasskeysAuthenticateResponse *response, const char *challenge, const char *userId, VornikError **error);
VORNIK_SDK_EXPORT const char *VSSDKPasskeysAuthenticateResponse_challenge(
    const VSSDKPasskeysAuthenticateResponse *response);
/* NULL also when absent. */
VORNIK_SDK_EXPORT const char *VSSDKPasskeysAuthenticateResponse_userId(const VSSDKPasskeysAuthenticateResponse *response);
VORNIK_SDK_EXPORT bool VSSDKPasskeysAuthenticateResponse_isEqual(const VSSDKPasskeysAuthenticateResponse *a,
                                                                 const VSSDKPasskeysAuthenticateResponse *b);
VORNIK_SDK_EXPORT int32_t VSSDKPasskeysAuthenticateResponse_hash(const VSSDKPasskeysAuthenticateResponse *response);
VORNIK_SDK_EXPORT char *VSSDKPasskeysAuthenticateResponse_description(const VSSDKPasskeysAuthenticateResponse *response);
VORNIK_SDK_EXPORT char *VSSDKPasskeysAuthenticateResponse_encodeToJson(const VSSDKPasskeysAuthenticateResponse *response);
VORNIK_SDK_EXPORT VSSDKPasskeysAuthenticateResponse *VSSDKPasskeysAuthenticateResponse_initWithJson(const char *json,
                                                                                                   VornikError **error);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_SHARED_EXPORT_VSSDKSIGNIN_H */
