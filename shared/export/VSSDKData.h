/* The C interface of the shared data model: configuration, public tokens, dispatchers, the error
 * family and the small value records. Conventions (ownership, NULL, errors, threads) are those of
 * VSSDKBase.h. Every function here is synchronous and may be called from any thread. */
#ifndef VORNIK_SHARED_EXPORT_VSSDKDATA_H
#define VORNIK_SHARED_EXPORT_VSSDKDATA_H

#include "vornik/shared/export/VSSDKBase.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Handle types ------------------------------------------------------------------------------ */

typedef struct VSSDKEndpointOptions VSSDKEndpointOptions;
typedef struct VSSDKVornikClientConfiguration VSSDKVornikClientConfiguration;
typedef struct VSSDKVornikClientConfigurationInternal VSSDKVornikClientConfigurationInternal;
typedef struct VSSDKPublicTokenInfo VSSDKPublicTokenInfo;
typedef struct VSSDKDeviceInfo VSSDKDeviceInfo;
typedef struct VSSDKVornikDispatchers VSSDKVornikDispatchers;
/* One dispatcher of the async runtime: where the SDK's tasks run. */
typedef struct VSSDKDispatcher VSSDKDispatcher;
typedef struct VSSDKVornikDataResponse VSSDKVornikDataResponse;
typedef struct VSSDKPKCECodePair VSSDKPKCECodePair;
typedef struct VSSDKEd25519KeyPair VSSDKEd25519KeyPair;
typedef struct VSSDKGoogleCredentialConfiguration VSSDKGoogleCredentialConfiguration;
/* Handles of other areas that the internal configuration holds (declared where they are made). */
typedef struct VSSDKVornikPlatformPersistenceClient VSSDKVornikPlatformPersistenceClient;
typedef struct VSSDKVornikEncryptionClient VSSDKVornikEncryptionClient;
typedef struct VSSDKDFPProvider VSSDKDFPProvider;
typedef struct VSSDKCAPTCHAProvider VSSDKCAPTCHAProvider;
typedef struct VSSDKIPasskeyProvider VSSDKIPasskeyProvider;
typedef struct VSSDKIBiometricsProvider VSSDKIBiometricsProvider;
typedef struct VSSDKIOAuthProvider VSSDKIOAuthProvider;

/* ---- Enumerations ------------------------------------------------------------------------------ */

/* ClientPlatformType, entries in ordinal order. */
typedef enum VSSDKClientPlatformType {
  VSSDKClientPlatformTypeANDROID = 0,
  VSSDKClientPlatformTypeIOS = 1,
  VSSDKClientPlatformTypeREACTNATIVE = 2,
  VSSDKClientPlatformTypeJVM = 3
} VSSDKClientPlatformType;
#define VSSDKClientPlatformType_count 4
/* The entry's name ("IOS"), borrowed and static; NULL for a value outside the enumeration. */
VORNIK_SDK_EXPORT const char *VSSDKClientPlatformType_name(VSSDKClientPlatformType value);

/* ---- Endpoint options and client configuration ------------------------------------------------- */

/* Host names of the API for test and live tokens and of the telemetry service. Owned. Fails for
 * a NULL text; nothing else is checked or changed. The API domains are a host with an optional
 * port ("api.example.com", "127.0.0.1:34417"), inserted as given into the base URL
 * "https://DOMAIN/": a domain given with a scheme ("https://127.0.0.1:34417") is not repaired, and
 * its first request fails with "Could not resolve host: https". The telemetry domain is a host,
 * or a URL of which only the host counts. */
VORNIK_SDK_EXPORT VSSDKEndpointOptions *VSSDKEndpointOptions_initWithTestDomain_liveDomain_dfppaDomain(
    const char *testDomain, const char *liveDomain, const char *dfppaDomain, VornikError **error);
VORNIK_SDK_EXPORT const char *VSSDKEndpointOptions_testDomain(const VSSDKEndpointOptions *options);
VORNIK_SDK_EXPORT const char *VSSDKEndpointOptions_liveDomain(const VSSDKEndpointOptions *options);
VORNIK_SDK_EXPORT const char *VSSDKEndpointOptions_dfppaDomain(const VSSDKEndpointOptions *options);

/* The host's configuration. The token is not checked here. Owned; fails for a NULL token. The
 * short forms take the default endpoint options, no session duration and the store name
 * "VORNIK_PERSISTED_DATA" unless they name another. */
VORNIK_SDK_EXPORT VSSDKVornikClientConfiguration *VSSDKVornikClientConfiguration_initWithPublicToken(
    const char *publicToken, VornikError **error);
/* `endpointOptions` nullable: the defaults. */
VORNIK_SDK_EXPORT VSSDKVornikClientConfiguration *VSSDKVornikClientConfiguration_initWithPublicToken_endpointOptions(
    const char *publicToken, const VSSDKEndpointOptions *endpointOptions, VornikError **error);
VORNIK_SDK_EXPORT VSSDKVornikClientConfiguration *
VSSDKVornikClientConfiguration_initWithPublicToken_defaultSessionDuration(const char *publicToken,
                                                                          int32_t defaultSessionDuration,
                                                                          VornikError **error);
/* The store takes the suite name (not NULL). */
VORNIK_SDK_EXPORT VSSDKVornikClientConfiguration *
VSSDKVornikClientConfiguration_initWithPublicToken_nsUserDefaultsSuiteName(const char *publicToken,
                                                                           const char *nsUserDefaultsSuiteName,
                                                                           VornikError **error);
/* The primary form. `endpointOptions` nullable (defaults); `defaultSessionDuration` nullable
 * (absent; read during the call); `persistenceFileName` required. */
VORNIK_SDK_EXPORT VSSDKVornikClientConfiguration *
VSSDKVornikClientConfiguration_initWithPublicToken_endpointOptions_defaultSessionDuration_persistenceFileName(
    const char *publicToken, const VSSDKEndpointOptions *endpointOptions, const int32_t *defaultSessionDuration,
    const char *persistenceFileName, VornikError **error);

/* Builds the internal configuration (owned): a new encryption client (which reads or creates the
 * master key), the platform store of the persistence name, the device facts, the DFP provider
 * wrapper (which configures the process-wide native DFP provider with the token, checked or not,
 * and the telemetry domain), the CAPTCHA, passkey, biometrics and OAuth providers, the checked
 * token, a fresh session id and the system's time zone. Synchronous, on the caller's thread.
 * Fails (bridged) with the platform's invalid-argument error "Invalid public token provided: "
 * followed by the token, with the encryption client's error when the master key can be neither
 * read nor created, or for NULL. Every call builds new objects. */
VORNIK_SDK_EXPORT VSSDKVornikClientConfigurationInternal *VSSDKVornikClientConfiguration_toInternal(
    const VSSDKVornikClientConfiguration *configuration, VornikError **error);

/* ---- Public tokens ----------------------------------------------------------------------------- */

/* Checks and classifies a public token. Owned result. Fails with the platform's invalid-argument
 * error "Invalid public token provided: " followed by the token (bridged; asVornikError gives
 * NULL for it), or for a NULL token. */
VORNIK_SDK_EXPORT VSSDKPublicTokenInfo *VSSDKVornikClientConfigurationFunctions_getPublicTokenInfo(
    const char *publicToken, VornikError **error);
/* Checks nothing. Owned; fails for a NULL token. */
VORNIK_SDK_EXPORT VSSDKPublicTokenInfo *VSSDKPublicTokenInfo_initWithPublicToken_isTestToken(const char *publicToken,
                                                                                             bool isTestToken,
                                                                                             VornikError **error);
/* The token exactly as given. */
VORNIK_SDK_EXPORT const char *VSSDKPublicTokenInfo_publicToken(const VSSDKPublicTokenInfo *info);
VORNIK_SDK_EXPORT bool VSSDKPublicTokenInfo_isTestToken(const VSSDKPublicTokenInfo *info);

/* ---- Device information ------------------------------------------------------------------------ */

/* Six texts, all required. */
VORNIK_SDK_EXPORT VSSDKDeviceInfo *
VSSDKDeviceInfo_initWithApplicationPackageName_applicationVersion_osName_osVersion_deviceName_screenSize(
    const char *applicationPackageName, const char *applicationVersion, const char *osName, const char *osVersion,
    const char *deviceName, const char *screenSize, VornikError **error);
VORNIK_SDK_EXPORT const char *VSSDKDeviceInfo_applicationPackageName(const VSSDKDeviceInfo *info);
VORNIK_SDK_EXPORT const char *VSSDKDeviceInfo_applicationVersion(const VSSDKDeviceInfo *info);
VORNIK_SDK_EXPORT const char *VSSDKDeviceInfo_osName(const VSSDKDeviceInfo *info);
VORNIK_SDK_EXPORT const char *VSSDKDeviceInfo_osVersion(const VSSDKDeviceInfo *info);
VORNIK_SDK_EXPORT const char *VSSDKDeviceInfo_deviceName(const VSSDKDeviceInfo *info);
VORNIK_SDK_EXPORT const char *VSSDKDeviceInfo_screenSize(const VSSDKDeviceInfo *info);
/* JSON forms (VSSDKBase.h): an object with the six texts under their field names. */
VORNIK_SDK_EXPORT char *VSSDKDeviceInfo_encodeToJson(const VSSDKDeviceInfo *info);
VORNIK_SDK_EXPORT VSSDKDeviceInfo *VSSDKDeviceInfo_initWithJson(const char *json, VornikError **error);
/* ---- Internal configuration -------------------------------------------------------------------- */

/* The configuration as the core uses it; checks nothing. `publicToken` is taken and dropped.
 * Required: publicToken, endpointOptions, deviceInfo, tokenInfo, appSessionId, timezone.
 * Nullable: every store and provider. The configuration retains what it is given. Owned. */
VORNIK_SDK_EXPORT VSSDKVornikClientConfigurationInternal *
VSSDKVornikClientConfigurationInternal_initWithPublicToken_endpointOptions_defaultSessionDuration_deviceInfo_tokenInfo_appSessionId_timezone_platformPersistenceClient_platform_encryptionClient_dfpProvider_captchaProvider_passkeyProvider_biometricsProvider_oAuthProvider(
    const char *publicToken, const VSSDKEndpointOptions *endpointOptions, int32_t defaultSessionDuration,
    const VSSDKDeviceInfo *deviceInfo, const VSSDKPublicTokenInfo *tokenInfo, const char *appSessionId,
    const char *timezone, VSSDKVornikPlatformPersistenceClient *platformPersistenceClient,
    VSSDKClientPlatformType platform, VSSDKVornikEncryptionClient *encryptionClient, VSSDKDFPProvider *dfpProvider,
    VSSDKCAPTCHAProvider *captchaProvider, VSSDKIPasskeyProvider *passkeyProvider,
    VSSDKIBiometricsProvider *biometricsProvider, VSSDKIOAuthProvider *oAuthProvider, VornikError **error);
/* Readers of what the host may read. Borrowed handles (NULL when absent or for NULL). */
VORNIK_SDK_EXPORT VSSDKEndpointOptions *VSSDKVornikClientConfigurationInternal_endpointOptions(
    const VSSDKVornikClientConfigurationInternal *configuration);
VORNIK_SDK_EXPORT int32_t VSSDKVornikClientConfigurationInternal_defaultSessionDuration(
    const VSSDKVornikClientConfigurationInternal *configuration);
VORNIK_SDK_EXPORT VSSDKPublicTokenInfo *VSSDKVornikClientConfigurationInternal_tokenInfo(
    const VSSDKVornikClientConfigurationInternal *configuration);
VORNIK_SDK_EXPORT VSSDKClientPlatformType VSSDKVornikClientConfigurationInternal_platform(
    const VSSDKVornikClientConfigurationInternal *configuration);
VORNIK_SDK_EXPORT VSSDKDFPProvider *VSSDKVornikClientConfigurationInternal_dfpProvider(
    const VSSDKVornikClientConfigurationInternal *configuration);
VORNIK_SDK_EXPORT VSSDKVornikPlatformPersistenceClient *VSSDKVornikClientConfigurationInternal_platformPersistenceClient(
    const VSSDKVornikClientConfigurationInternal *configuration);
VORNIK_SDK_EXPORT VSSDKVornikEncryptionClient *VSSDKVornikClientConfigurationInternal_encryptionClient(
    const VSSDKVornikClientConfigurationInternal *configuration);
VORNIK_SDK_EXPORT VSSDKIPasskeyProvider *VSSDKVornikClientConfigurationInternal_passkeyProvider(
    const VSSDKVornikClientConfigurationInternal *configuration);
VORNIK_SDK_EXPORT VSSDKIBiometricsProvider *VSSDKVornikClientConfigurationInternal_biometricsProvider(
    const VSSDKVornikClientConfigurationInternal *configuration);
VORNIK_SDK_EXPORT VSSDKCAPTCHAProvider *VSSDKVornikClientConfigurationInternal_captchaProvider(
    const VSSDKVornikClientConfigurationInternal *configuration);
/* The OAuth provider (VSSDKOAuth.h); borrowed, NULL when absent or for NULL. */
VORNIK_SDK_EXPORT VSSDKIOAuthProvider *VSSDKVornikClientConfigurationInternal_oAuthProvider(
    const VSSDKVornikClientConfigurationInternal *configuration);

/* ---- Dispatchers ------------------------------------------------------------------------------- */

/* The runtime's I/O dispatcher (a pool of worker threads) and main dispatcher (the main queue).
 * Owned; never fails (NULL only when out of memory). */
VORNIK_SDK_EXPORT VSSDKVornikDispatchers *VSSDKVornikDispatcherFactoryFunctions_createVornikDispatchers(void);
/* The I/O and main dispatchers of the record (borrowed). NULL for NULL. */
VORNIK_SDK_EXPORT VSSDKDispatcher *VSSDKVornikDispatchers_ioDispatcher(const VSSDKVornikDispatchers *dispatchers);
VORNIK_SDK_EXPORT VSSDKDispatcher *VSSDKVornikDispatchers_mainDispatcher(const VSSDKVornikDispatchers *dispatchers);
/* A record of the two given dispatchers (both required). Owned. */
VORNIK_SDK_EXPORT VSSDKVornikDispatchers *VSSDKVornikDispatchers_initWithIoDispatcher_mainDispatcher(
    const VSSDKDispatcher *ioDispatcher, const VSSDKDispatcher *mainDispatcher, VornikError **error);
/* True when both records hold the same two dispatchers. */
VORNIK_SDK_EXPORT bool VSSDKVornikDispatchers_isEqual(const VSSDKVornikDispatchers *a, const VSSDKVornikDispatchers *b);

/* ---- Error family ------------------------------------------------------------------------------ */
/* Every error is a VornikException handle (VSSDKBase.h); VornikObject_className names its class.
 * Readers given a handle of another class answer NULL, 0 or false. */

typedef VornikException VSSDKVornikAPIError;
typedef VornikException VSSDKVornikNetworkError;
typedef VornikException VSSDKVornikSDKError;
typedef VornikException VSSDKSSOError;

/* A VornikError without message, cause or details. Owned. */
VORNIK_SDK_EXPORT VSSDKVornikError *VSSDKVornikError_init(void);
/* The boxed multi-line description (owned); NULL for NULL or a non-family handle. */
VORNIK_SDK_EXPORT char *VSSDKVornikError_richErrorDescription(const VSSDKVornikError *error);
/* Number of named details; and detail `index`: stores its name and value in `*name` and `*value`
 * as owned texts (free with VornikFree). False, storing nothing, for an index out of range, a NULL
 * out-parameter or a handle outside the family. */
VORNIK_SDK_EXPORT size_t VSSDKVornikError_additionalErrorDetailsCount(const VSSDKVornikError *error);
VORNIK_SDK_EXPORT bool VSSDKVornikError_additionalErrorDetailAt(const VSSDKVornikError *error, size_t index,
                                                                 char **name, char **value);

/* The API's error body raised as an error. Texts required. Owned. */
VORNIK_SDK_EXPORT VSSDKVornikAPIError *VSSDKVornikAPIError_initWithStatusCode_requestId_errorMessage_errorType_errorUrl(
    int32_t statusCode, const char *requestId, const char *errorMessage, const char *errorType, const char *errorUrl,
    VornikError **error);
/* JSON forms (VSSDKBase.h) of the API's error body; the encoder answers NULL for another class. */
VORNIK_SDK_EXPORT VSSDKVornikAPIError *VSSDKVornikAPIError_initWithJson(const char *json, VornikError **error);
VORNIK_SDK_EXPORT char *VSSDKVornikAPIError_encodeToJson(const VSSDKVornikAPIError *error);
VORNIK_SDK_EXPORT int32_t VSSDKVornikAPIError_statusCode(const VSSDKVornikAPIError *error);
VORNIK_SDK_EXPORT const char *VSSDKVornikAPIError_requestId(const VSSDKVornikAPIError *error);
VORNIK_SDK_EXPORT const char *VSSDKVornikAPIError_errorMessage(const VSSDKVornikAPIError *error);
VORNIK_SDK_EXPORT const char *VSSDKVornikAPIError_errorType(const VSSDKVornikAPIError *error);
VORNIK_SDK_EXPORT const char *VSSDKVornikAPIError_errorUrl(const VSSDKVornikAPIError *error);
VORNIK_SDK_EXPORT bool VSSDKVornikAPIError_isUnrecoverableError(const VSSDKVornikAPIError *error);

/* `message` and `cause` nullable. Owned. (The SDK error's cause is required.) */
VORNIK_SDK_EXPORT VSSDKVornikNetworkError *VSSDKVornikNetworkError_initWithMessage_cause(const char *message,
                                                                                         VornikException *cause);
VORNIK_SDK_EXPORT VSSDKVornikSDKError *VSSDKVornikSDKError_initWithMessage_cause(const char *message,
                                                                                 VornikException *cause,
                                                                                 VornikError **error);

/* SSOError cases (owned); their message is read with VornikException_message. */
VORNIK_SDK_EXPORT VSSDKSSOError *VSSDKSSOErrorNoBrowserFound_init(void);
VORNIK_SDK_EXPORT VSSDKSSOError *VSSDKSSOErrorNoTokenFound_init(void);
VORNIK_SDK_EXPORT VSSDKSSOError *VSSDKSSOErrorNoURIFound_init(void);
VORNIK_SDK_EXPORT VSSDKSSOError *VSSDKSSOErrorUserCanceled_init(void);
VORNIK_SDK_EXPORT VSSDKSSOError *VSSDKSSOErrorUnknownError_initWithMessage(const char *message, VornikError **error);

/* ---- Envelope and value records ---------------------------------------------------------------- */

/* The {"data": ...} envelope; on the C interface its payload is a JSON value, given as JSON text.
 * Owned. Fails for NULL or text that is not JSON. */
VORNIK_SDK_EXPORT VSSDKVornikDataResponse *VSSDKVornikDataResponse_initWithData(const char *dataJson,
                                                                                VornikError **error);
/* The payload as compact JSON text (owned); NULL for NULL. */
VORNIK_SDK_EXPORT char *VSSDKVornikDataResponse_data(const VSSDKVornikDataResponse *response);
/* JSON forms of the envelope with a JSON payload: {"data": <payload>}. */
VORNIK_SDK_EXPORT char *VSSDKVornikDataResponse_encodeToJson(const VSSDKVornikDataResponse *response);
VORNIK_SDK_EXPORT VSSDKVornikDataResponse *VSSDKVornikDataResponse_initWithJson(const char *json, VornikError **error);

/* ---- Answers and script resources implemented by the host --------------------------------------- */

/* An answer that carries the request id and the HTTP status code: a VSSDKBootstrapResponse, or a
 * host's answer made with VSSDKBasicResponse_initWithCallbacks. */
typedef struct VSSDKBasicResponse VSSDKBasicResponse;
/* A host's answer type. The SDK calls each callback once, while VSSDKBasicResponse_initWithCallbacks
 * runs, and keeps the answers (requestId copied; NULL fails the initializer). */
typedef struct VSSDKBasicResponseCallbacks {
  void *context;
  void (*releaseContext)(void *context); /* nullable */
  const char *(*requestId)(void *context);
  int32_t (*statusCode)(void *context);
} VSSDKBasicResponseCallbacks;
VORNIK_SDK_EXPORT VSSDKBasicResponse *VSSDKBasicResponse_initWithCallbacks(const VSSDKBasicResponseCallbacks *callbacks,
                                                                          VornikError **error);
/* The request id (borrowed) and status code of any handle that is a BasicResponse; NULL or 0 for
 * NULL or a handle of another class. */
VORNIK_SDK_EXPORT const char *VSSDKBasicResponse_requestId(const void *response);
VORNIK_SDK_EXPORT int32_t VSSDKBasicResponse_statusCode(const void *response);

/* A script-side resource that can be stopped; the SDK never stops one itself. */
typedef struct VSSDKJsCleanup VSSDKJsCleanup;
typedef struct VSSDKJsCleanupCallbacks {
  void *context;
  void (*releaseContext)(void *context); /* nullable */
  void (*stop)(void *context);
} VSSDKJsCleanupCallbacks;
VORNIK_SDK_EXPORT VSSDKJsCleanup *VSSDKJsCleanup_initWithCallbacks(const VSSDKJsCleanupCallbacks *callbacks,
                                                                  VornikError **error);
/* Calls the host's stop, on the calling thread. Does nothing for NULL. */
VORNIK_SDK_EXPORT void VSSDKJsCleanup_stop(VSSDKJsCleanup *cleanup);

/* Value record. */
VORNIK_SDK_EXPORT VSSDKPKCECodePair *VSSDKPKCECodePair_initWithChallenge_verifier(const char *challenge,
                                                                                  const char *verifier,
                                                                                  VornikError **error);
VORNIK_SDK_EXPORT VSSDKPKCECodePair *VSSDKPKCECodePair_doCopyChallenge_verifier(const VSSDKPKCECodePair *pair,
                                                                                const char *challenge,
                                                                                const char *verifier,
                                                                                VornikError **error);
VORNIK_SDK_EXPORT const char *VSSDKPKCECodePair_challenge(const VSSDKPKCECodePair *pair);
VORNIK_SDK_EXPORT const char *VSSDKPKCECodePair_verifier(const VSSDKPKCECodePair *pair);
VORNIK_SDK_EXPORT bool VSSDKPKCECodePair_isEqual(const VSSDKPKCECodePair *a, const VSSDKPKCECodePair *b);
VORNIK_SDK_EXPORT int32_t VSSDKPKCECodePair_hash(const VSSDKPKCECodePair *pair);
/* "PKCECodePair(challenge=..., verifier=...)", owned. */
VORNIK_SDK_EXPORT char *VSSDKPKCECodePair_description(const VSSDKPKCECodePair *pair);

/* Plain record. Keys are copied; `encryptedPrivateKey` nullable. */
VORNIK_SDK_EXPORT VSSDKEd25519KeyPair *VSSDKEd25519KeyPair_initWithPublicKey_privateKey_encryptedPrivateKey(
    const uint8_t *publicKey, size_t publicKeyLength, const uint8_t *privateKey, size_t privateKeyLength,
    const uint8_t *encryptedPrivateKey, size_t encryptedPrivateKeyLength, VornikError **error);
/* Copies of the keys; `encryptedPrivateKey` answers false when absent. */
VORNIK_SDK_EXPORT VornikBytes VSSDKEd25519KeyPair_publicKey(const VSSDKEd25519KeyPair *pair);
VORNIK_SDK_EXPORT VornikBytes VSSDKEd25519KeyPair_privateKey(const VSSDKEd25519KeyPair *pair);
VORNIK_SDK_EXPORT bool VSSDKEd25519KeyPair_encryptedPrivateKey(const VSSDKEd25519KeyPair *pair, VornikBytes *key);

VORNIK_SDK_EXPORT VSSDKGoogleCredentialConfiguration *
VSSDKGoogleCredentialConfiguration_initWithGoogleClientId_autoSelectEnabled(const char *googleClientId,
                                                                            bool autoSelectEnabled,
                                                                            VornikError **error);
VORNIK_SDK_EXPORT const char *VSSDKGoogleCredentialConfiguration_googleClientId(
    const VSSDKGoogleCredentialConfiguration *configuration);
VORNIK_SDK_EXPORT bool VSSDKGoogleCredentialConfiguration_autoSelectEnabled(
    const VSSDKGoogleCredentialConfiguration *configuration);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_SHARED_EXPORT_VSSDKDATA_H */
