/* The C interface of the API client: the networking client that the host subclasses through a
 * table of callbacks, the host's middleware and session manager, API operations, bootstrap
 * settings and the request-protection providers. Conventions are those of VSSDKBase.h; in short:
 * completions run exactly once on a worker thread of the I/O dispatcher, host callbacks run on
 * worker threads of the I/O dispatcher (possibly several at once), failures arrive as VornikError
 * in the "BridgedException" form. */
#ifndef VORNIK_SHARED_EXPORT_VSSDKNETWORKING_H
#define VORNIK_SHARED_EXPORT_VSSDKNETWORKING_H

#include "vornik/shared/export/VSSDKBase.h"
#include "vornik/shared/export/VSSDKData.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VSSDKVornikNetworkingClient VSSDKVornikNetworkingClient;
typedef struct VSSDKVornikNetworkResponseMiddleware VSSDKVornikNetworkResponseMiddleware;
typedef struct VSSDKVornikAuthenticationStateManager VSSDKVornikAuthenticationStateManager;
typedef struct VSSDKApiFactory VSSDKApiFactory;
typedef struct VSSDKApiCall VSSDKApiCall;
typedef struct VSSDKHttpClient VSSDKHttpClient;
typedef struct VSSDKBootstrapResponse VSSDKBootstrapResponse;
typedef struct VSSDKDFPConfiguration VSSDKDFPConfiguration;
/* An answer with an error status that the middleware sees (a VornikException handle of class
 * VSSDKClientRequestException, VSSDKServerResponseException or VSSDKRedirectResponseException). */
typedef VornikException VSSDKResponseException;

/* Upper bound of the session updater's delay, in milliseconds (180000). */
#define VSSDK_HEARTBEAT_INTERVAL_MS 180000
VORNIK_SDK_EXPORT int64_t VSSDKVornikNetworkingClientCompanion_HEARTBEAT_INTERVAL_MS(void);

/* DFPProtectedAuthMode, entries in ordinal order. */
typedef enum VSSDKDFPProtectedAuthMode {
  VSSDKDFPProtectedAuthModeOBSERVATION = 0,
  VSSDKDFPProtectedAuthModeDECISIONING = 1
} VSSDKDFPProtectedAuthMode;
#define VSSDKDFPProtectedAuthMode_count 2
/* The entry's name, borrowed and static; NULL outside the enumeration. */
VORNIK_SDK_EXPORT const char *VSSDKDFPProtectedAuthMode_name(VSSDKDFPProtectedAuthMode value);
/* JSON forms (the entry's name as a JSON string); NULL for a value out of range. */
VORNIK_SDK_EXPORT char *VSSDKDFPProtectedAuthMode_encodeToJson(VSSDKDFPProtectedAuthMode value);
VORNIK_SDK_EXPORT bool VSSDKDFPProtectedAuthMode_initWithJson(const char *json, VSSDKDFPProtectedAuthMode *value,
                                                             VornikError **error);

/* ---- Process-wide HTTP engine ------------------------------------------------------------------ */

/* Names an extra CA file (PEM) that every TLS connection of the process trusts besides the
 * system's; NULL trusts the system's only. TLS verification stays on. The file is read at once: a
 * file that cannot be read, is not a regular file (a FIFO answers at once, without waiting for a
 * writer) or holds no PEM certificate answers false with `error` set, and the trust in force is
 * unchanged. */
VORNIK_SDK_EXPORT bool VSSDKHttpEngine_setExtraCaFile(const char *path, VornikError **error);

/* ---- Host-implemented interfaces --------------------------------------------------------------- */

/* The host's middleware. Callbacks run on I/O worker threads, in the task of the request.
 * onError: `exception` is borrowed; finish `completion` with the failure that the request then
 *   raises (VSSDKHostCompletion_finishWithException; handing `exception` back is allowed).
 * onSuccess: `dataJson` is the unwrapped payload as JSON text (borrowed); finish with nothing, or
 *   with a failure, which the request then classifies like any other. */
typedef struct VSSDKVornikNetworkResponseMiddlewareCallbacks {
  void *context;
  void (*releaseContext)(void *context); /* nullable */
  void (*onError)(void *context, VSSDKResponseException *exception, VSSDKHostCompletion *completion);
  void (*onSuccess)(void *context, const char *dataJson, VSSDKHostCompletion *completion);
} VSSDKVornikNetworkResponseMiddlewareCallbacks;
/* Owned. Fails for a NULL table or a NULL member other than releaseContext. The table is copied. */
VORNIK_SDK_EXPORT VSSDKVornikNetworkResponseMiddleware *VSSDKVornikNetworkResponseMiddleware_initWithCallbacks(
    const VSSDKVornikNetworkResponseMiddlewareCallbacks *callbacks, VornikError **error);

/* ---- Authentication states ---------------------------------------------------------------------
 * The host's authentication states and the observable value that holds the current one. The SDK
 * never reads them: they are the host's, kept with its session manager for its own use. */

/* A state of the host's. States compare by identity. */
typedef struct VSSDKAuthenticationState VSSDKAuthenticationState;
/* A new state that carries `context`; `releaseContext` (nullable) runs once, on any thread, when
 * the state is gone: when no handle of it lives and no flow holds it. Owned; NULL only when out of
 * memory. */
VORNIK_SDK_EXPORT VSSDKAuthenticationState *VSSDKAuthenticationState_initWithContext_releaseContext(
    void *context, void (*releaseContext)(void *context));
/* The context the state was made with; NULL for NULL. */
VORNIK_SDK_EXPORT void *VSSDKAuthenticationState_context(const VSSDKAuthenticationState *state);
/* True when both handles stand for the same state (two handles read from a flow at different times
 * may); true for two NULLs. */
VORNIK_SDK_EXPORT bool VSSDKAuthenticationState_isEqual(const VSSDKAuthenticationState *a,
                                                        const VSSDKAuthenticationState *b);

/* A value that always has a current state (NULL: no state) and tells observers when it changes.
 * Setting the current state again changes nothing and tells no one. Thread-safe. */
typedef struct VSSDKAuthenticationStateFlow VSSDKAuthenticationStateFlow;
/* A flow whose current state is `value` (nullable: no state; retained). Owned; NULL only when out
 * of memory. */
VORNIK_SDK_EXPORT VSSDKAuthenticationStateFlow *VSSDKAuthenticationStateFlow_initWithValue(
    VSSDKAuthenticationState *value);
/* The current state (owned: it may change at any time), or NULL for no state or a NULL flow. */
VORNIK_SDK_EXPORT VSSDKAuthenticationState *VSSDKAuthenticationStateFlow_value(const VSSDKAuthenticationStateFlow *flow);
/* Makes `value` (nullable: no state; retained) the current state and tells the observers, later,
 * on their own threads. Does nothing for a NULL flow. */
VORNIK_SDK_EXPORT void VSSDKAuthenticationStateFlow_setValue(VSSDKAuthenticationStateFlow *flow,
                                                             VSSDKAuthenticationState *value);

/* An observer of a flow: `state` is borrowed for the call (NULL: no state). */
typedef void (*VSSDKAuthenticationStateObserver)(void *context, VSSDKAuthenticationState *state);
typedef struct VSSDKAuthenticationStateSubscription VSSDKAuthenticationStateSubscription;
/* Calls `observer` with the current state and then with every later one, on worker threads of the
 * I/O dispatcher, one call at a time, never inside this call. Observers are conflated: a slow one
 * may skip states in between but always sees the latest, never the same state twice in a row.
 * `releaseContext` (nullable) runs once, on any thread, after the last call, once the
 * subscription is cancelled. Answers the subscription (owned); fails for a NULL flow or observer,
 * and the context is then not released. */
VORNIK_SDK_EXPORT VSSDKAuthenticationStateSubscription *VSSDKAuthenticationStateFlow_subscribeObserver(
    VSSDKAuthenticationStateFlow *flow, VSSDKAuthenticationStateObserver observer, void *context,
    void (*releaseContext)(void *context), VornikError **error);
/* Ends the observation: when it returns, no call of the observer runs and none starts later
 * (called from the observer itself, it returns at once; that call goes on to its end). Releasing
 * the last reference cancels too. Later calls, and NULL, do nothing. */
VORNIK_SDK_EXPORT void VSSDKAuthenticationStateSubscription_cancel(VSSDKAuthenticationStateSubscription *subscription);
/* True until cancelled; false for NULL. */
VORNIK_SDK_EXPORT bool VSSDKAuthenticationStateSubscription_isActive(VSSDKAuthenticationStateSubscription *subscription);

/* The host's authentication state.
 * currentSessionToken: synchronous, called for every request sent, from I/O worker threads,
 *   possibly several at once; answers an owned text that the SDK frees with VornikFree
 *   (allocate it with malloc), or NULL when there is no session.
 * revoke: ends the session; finish with nothing. Called once after a refresh failed for good.
 * update: takes over the state of an answer (`responseJson`, borrowed); finish with nothing.
 * authenticationStateFlow (nullable): the host's observable state; called once, inside
 *   VSSDKVornikAuthenticationStateManager_initWithCallbacks, on the caller's thread; answers a
 *   borrowed flow, which the manager retains. When the member is NULL or answers NULL, the manager
 *   makes a flow of its own that holds no state. The SDK itself never reads the flow. */
typedef struct VSSDKVornikAuthenticationStateManagerCallbacks {
  void *context;
  void (*releaseContext)(void *context); /* nullable */
  char *(*currentSessionToken)(void *context);
  void (*revoke)(void *context, VSSDKHostCompletion *completion);
  void (*update)(void *context, const char *responseJson, VSSDKHostCompletion *completion);
  VSSDKAuthenticationStateFlow *(*authenticationStateFlow)(void *context); /* nullable */
} VSSDKVornikAuthenticationStateManagerCallbacks;
VORNIK_SDK_EXPORT VSSDKVornikAuthenticationStateManager *VSSDKVornikAuthenticationStateManager_initWithCallbacks(
    const VSSDKVornikAuthenticationStateManagerCallbacks *callbacks, VornikError **error);
/* The manager's observable state (borrowed; lives as long as the manager); NULL for NULL. */
VORNIK_SDK_EXPORT VSSDKAuthenticationStateFlow *VSSDKVornikAuthenticationStateManager_authenticationStateFlow(
    const VSSDKVornikAuthenticationStateManager *manager);

/* The host's telemetry-id source: finish with a text (the telemetry id). */
typedef struct VSSDKDFPProviderCallbacks {
  void *context;
  void (*releaseContext)(void *context); /* nullable */
  void (*getTelemetryId)(void *context, VSSDKHostCompletion *completion);
} VSSDKDFPProviderCallbacks;
VORNIK_SDK_EXPORT VSSDKDFPProvider *VSSDKDFPProvider_initWithCallbacks(const VSSDKDFPProviderCallbacks *callbacks,
                                                                       VornikError **error);
/* Asks the provider for a telemetry id; `completion` gets the text. */
VORNIK_SDK_EXPORT void VSSDKDFPProvider_getTelemetryIdWithCompletionHandler(VSSDKDFPProvider *provider,
                                                                            VSSDKTextCompletion completion,
                                                                            void *context);

/* The host's CAPTCHA-token source.
 * isConfigured: synchronous, any thread.
 * getCAPTCHAToken: finish with a text. initialize: finish with nothing. */
typedef struct VSSDKCAPTCHAProviderCallbacks {
  void *context;
  void (*releaseContext)(void *context); /* nullable */
  bool (*isConfigured)(void *context);
  void (*getCAPTCHAToken)(void *context, VSSDKHostCompletion *completion);
  void (*initialize)(void *context, const char *siteKey, VSSDKHostCompletion *completion);
} VSSDKCAPTCHAProviderCallbacks;
VORNIK_SDK_EXPORT VSSDKCAPTCHAProvider *VSSDKCAPTCHAProvider_initWithCallbacks(
    const VSSDKCAPTCHAProviderCallbacks *callbacks, VornikError **error);
VORNIK_SDK_EXPORT bool VSSDKCAPTCHAProvider_isConfigured(VSSDKCAPTCHAProvider *provider);
VORNIK_SDK_EXPORT void VSSDKCAPTCHAProvider_getCAPTCHATokenWithCompletionHandler(VSSDKCAPTCHAProvider *provider,
                                                                                VSSDKTextCompletion completion,
                                                                                void *context);
VORNIK_SDK_EXPORT void VSSDKCAPTCHAProvider_initializeSiteKey_completionHandler(VSSDKCAPTCHAProvider *provider,
                                                                               const char *siteKey,
                                                                               VSSDKVoidCompletion completion,
                                                                               void *context);

/* ---- The SDK's own providers -------------------------------------------------------------------- */

/* The SDK's CAPTCHA provider: a wrapper of the process-wide native CAPTCHA provider. It is a
 * VSSDKCAPTCHAProvider, used through the VSSDKCAPTCHAProvider_* functions: isConfigured answers
 * whether the process holds a CAPTCHA client; getCAPTCHAToken answers the native token, or
 * "NO_CAPTCHA_RETURNED" when none comes; initialize replaces the process-wide client and never
 * fails. Owned; NULL only when out of memory. */
typedef VSSDKCAPTCHAProvider VSSDKCAPTCHAProviderImpl;
VORNIK_SDK_EXPORT VSSDKCAPTCHAProviderImpl *VSSDKCAPTCHAProviderImpl_init(void);

/* The SDK's DFP provider: a wrapper of the process-wide native DFP provider, which it configures
 * at once with `publicToken` (unchecked) and `dfppaDomain` (the telemetry service's domain): the
 * newest wrapper's values apply to every later telemetry request of the process. It is a
 * VSSDKDFPProvider: VSSDKDFPProvider_getTelemetryIdWithCompletionHandler answers the telemetry
 * id, the telemetry library's error text, or "1c242b80-c423-6ea8-d1dd-973314de13ca" when no text
 * comes. Owned; fails for NULL arguments. */
typedef VSSDKDFPProvider VSSDKDFPProviderImpl;
VORNIK_SDK_EXPORT VSSDKDFPProviderImpl *VSSDKDFPProviderImpl_initWithPublicToken_dfppaDomain(const char *publicToken,
                                                                                           const char *dfppaDomain,
                                                                                           VornikError **error);

/* ---- Networking client ------------------------------------------------------------------------- */

/* A first request to the API needs three host interfaces: a response middleware
 * (VSSDKVornikNetworkResponseMiddleware_initWithCallbacks), an authentication-state manager
 * (VSSDKVornikAuthenticationStateManager_initWithCallbacks) and the client's own callbacks below.
 * shared/export/capi_test.py (MainRoad) builds all three and calls the API through them. */

/* The subclass's members.
 * middleware: synchronous, any thread, read on every request; answers a borrowed middleware
 *   (the SDK retains what it uses); NULL fails the request.
 * updateSessionAndReturnExpiration: refreshes the session; finish with the expiry instant
 *   (VSSDKHostCompletion_finishWithInstant). Called by the session updater on an I/O thread. */
typedef struct VSSDKVornikNetworkingClientCallbacks {
  void *context;
  void (*releaseContext)(void *context); /* nullable */
  VSSDKVornikNetworkResponseMiddleware *(*middleware)(void *context);
  void (*updateSessionAndReturnExpiration)(void *context, VSSDKHostCompletion *completion);
} VSSDKVornikNetworkingClientCallbacks;

/* Builds the client with the subclass's callbacks: its HTTP client on the base URL that the
 * token's kind selects, its API objects and its task scope. Does no I/O. Owned; the client
 * retains its arguments. Fails for a NULL argument or callback. Releasing the last reference
 * cancels the client's background tasks; completions of calls still running are still called. */
VORNIK_SDK_EXPORT VSSDKVornikNetworkingClient *VSSDKVornikNetworkingClient_initWithConfiguration_dispatchers_sessionManager(
    VSSDKVornikClientConfigurationInternal *configuration, VSSDKVornikDispatchers *dispatchers,
    VSSDKVornikAuthenticationStateManager *sessionManager, const VSSDKVornikNetworkingClientCallbacks *subclass,
    VornikError **error);

/* The request block: starts one API call (as a rule VSSDKApiCall_invoke...) and finishes
 * `completion` with its VSSDKVornikDataResponse, or with a failure. Runs on an I/O thread.
 *
 * The functions that take a block also take its `releaseBlockContext` (nullable): it runs once, on
 * any thread, with `blockContext` after `completion` returned, when the block is never called
 * again; the host frees the block's context there. A call that fails before it starts (a NULL
 * argument) or has a NULL completion never calls the block and does not release its context. */
typedef void (*VSSDKRequestBlock)(void *blockContext, VSSDKHostCompletion *completion);

/* Runs `block` through the request wrapper with the current middleware: unwraps the envelope,
 * shows the payload to the middleware and maps failures. `completion` gets the payload as JSON
 * text, or the failure: the middleware's failure for an error status, VornikNetworkError for
 * anything unexpected, the cancellation. A NULL client or block fails through `completion`. */
VORNIK_SDK_EXPORT void VSSDKVornikNetworkingClient_requestBlock_completionHandler(
    VSSDKVornikNetworkingClient *client, VSSDKRequestBlock block, void *blockContext,
    void (*releaseBlockContext)(void *blockContext), VSSDKTextCompletion completion, void *context);

/* Fetches the bootstrap settings (with retry, without the middleware) and takes over their DFP
 * configuration. `completion` gets a VSSDKBootstrapResponse (borrowed), or the failure. */
VORNIK_SDK_EXPORT void VSSDKVornikNetworkingClient_refreshBootStrapDataWithCompletionHandler(
    VSSDKVornikNetworkingClient *client, VSSDKObjectCompletion completion, void *context);

/* Arms the session updater and returns at once. False (with an error) for a NULL client. */
VORNIK_SDK_EXPORT bool VSSDKVornikNetworkingClient_startSessionUpdateJobDelay(VSSDKVornikNetworkingClient *client,
                                                                             int64_t delay, VornikError **error);

/* The builder of the host's API objects (borrowed; lives as long as the client). */
VORNIK_SDK_EXPORT VSSDKApiFactory *VSSDKVornikNetworkingClient_apiFactory(VSSDKVornikNetworkingClient *client);
/* The current DFP configuration (owned snapshot). */
VORNIK_SDK_EXPORT VSSDKDFPConfiguration *VSSDKVornikNetworkingClient_copyDfpConfiguration(
    VSSDKVornikNetworkingClient *client);
/* The subclass's middleware as the core reads it: calls the `middleware` callback (borrowed). */
VORNIK_SDK_EXPORT VSSDKVornikNetworkResponseMiddleware *VSSDKVornikNetworkingClient_middleware(
    VSSDKVornikNetworkingClient *client);

/* ---- API objects --------------------------------------------------------------------------------- */

/* "https://" + host + "/" (borrowed). */
VORNIK_SDK_EXPORT const char *VSSDKApiFactory_baseUrl(const VSSDKApiFactory *factory);
/* An API operation answering {"data": ...}: `method` ("GET", "POST", ...), `path` relative to
 * the base URL (placeholders "{name}" filled from path parameters); `dfppaEnabled` marks it
 * DFP-protected. Owned. Fails for NULL texts. */
VORNIK_SDK_EXPORT VSSDKApiCall *VSSDKApiFactory_createMethod_path_dfppaEnabled(const VSSDKApiFactory *factory,
                                                                              const char *method, const char *path,
                                                                              bool dfppaEnabled, VornikError **error);
/* Sends the operation. `pathParametersJson` nullable: a JSON object of texts. `body` nullable (no
 * body) with `contentType` required when given. `completion` gets a VSSDKVornikDataResponse
 * (borrowed) or the failure: the client's response exception for an error status, transport
 * failures, decoding errors. */
VORNIK_SDK_EXPORT void VSSDKApiCall_invokePathParameters_body_contentType_completionHandler(
    const VSSDKApiCall *call, const char *pathParametersJson, const char *body, const char *contentType,
    VSSDKObjectCompletion completion, void *context);

/* The status and body text of a response exception; 0 and NULL for other handles. The body is
 * owned. */
VORNIK_SDK_EXPORT int32_t VSSDKResponseException_status(const VSSDKResponseException *exception);
VORNIK_SDK_EXPORT char *VSSDKResponseException_bodyText(const VSSDKResponseException *exception);

/* ---- HTTP client and request functions ------------------------------------------------------------- */

/* The suppliers of getVornikHttpClient, asked for every request on I/O threads.
 * getSessionToken: finish with the session token (text), or with nothing when there is none.
 * getDfpConfiguration: synchronous; answers a borrowed VSSDKDFPConfiguration (the SDK retains
 *   it); NULL counts as disabled, OBSERVATION. */
typedef struct VSSDKHttpClientSuppliers {
  void *context;
  void (*releaseContext)(void *context); /* nullable */
  void (*getSessionToken)(void *context, VSSDKHostCompletion *completion);
  VSSDKDFPConfiguration *(*getDfpConfiguration)(void *context);
} VSSDKHttpClientSuppliers;

/* The API client's HTTP client: JSON, time limits, user agent, "X-SDK-CLIENT", Basic credentials,
 * logging and the DFP-protected request interceptor. Does no I/O. Owned. Fails for NULL. */
VORNIK_SDK_EXPORT VSSDKHttpClient *
VSSDKGetVornikHttpClientFunctions_getVornikHttpClientConfiguration_getSessionToken_getDfpConfiguration(
    VSSDKVornikClientConfigurationInternal *configuration, const VSSDKHttpClientSuppliers *suppliers,
    VornikError **error);
/* A builder of API objects on `baseUrl` ("https://host/") and `client`. Owned. */
VORNIK_SDK_EXPORT VSSDKApiFactory *VSSDKApiFactory_initWithBaseUrl_httpClient(const char *baseUrl,
                                                                             VSSDKHttpClient *client,
                                                                             VornikError **error);

/* Runs `block` through the request wrapper with `middleware`, as the networking client's request
 * does; `completion` gets the payload as JSON text or the failure. */
VORNIK_SDK_EXPORT void VSSDKVornikNetworkRequestFunctions_vornikNetworkRequestMiddleware_block_completionHandler(
    VSSDKVornikNetworkResponseMiddleware *middleware, VSSDKRequestBlock block, void *blockContext,
    void (*releaseBlockContext)(void *blockContext), VSSDKTextCompletion completion, void *context);
/* Runs `block` (which finishes with any handle, or a failure) and repeats it after a failure, up
 * to `maxRetries` times, after random waits of 0 to the current delay (ms), which grows by
 * `factor` up to `maxDelay`; cancellation is not retried. `completion` gets the handle that the
 * last attempt gave (borrowed), or its failure. */
VORNIK_SDK_EXPORT void
VSSDKVornikNetworkRequestFunctions_vornikNetworkRequestWithRetryAndBackoffMaxRetries_initialDelay_maxDelay_factor_block_completionHandler(
    int32_t maxRetries, int64_t initialDelay, int64_t maxDelay, double factor, VSSDKRequestBlock block,
    void *blockContext, void (*releaseBlockContext)(void *blockContext), VSSDKObjectCompletion completion,
    void *context);

/* ---- Bootstrap settings and DFP configuration ----------------------------------------------------- */

VORNIK_SDK_EXPORT int32_t VSSDKBootstrapResponse_statusCode(const VSSDKBootstrapResponse *response);
VORNIK_SDK_EXPORT const char *VSSDKBootstrapResponse_requestId(const VSSDKBootstrapResponse *response);
VORNIK_SDK_EXPORT bool VSSDKBootstrapResponse_dfpProtectedAuthEnabled(const VSSDKBootstrapResponse *response);
/* Every field by name (owned). */
VORNIK_SDK_EXPORT char *VSSDKBootstrapResponse_description(const VSSDKBootstrapResponse *response);
/* The JSON form (owned). */
VORNIK_SDK_EXPORT char *VSSDKBootstrapResponse_encodeToJson(const VSSDKBootstrapResponse *response);

VORNIK_SDK_EXPORT VSSDKDFPConfiguration *VSSDKDFPConfiguration_initWithDfpProtectedAuthEnabled_dfpProtectedAuthMode(
    bool dfpProtectedAuthEnabled, VSSDKDFPProtectedAuthMode dfpProtectedAuthMode, VornikError **error);
VORNIK_SDK_EXPORT VSSDKDFPConfiguration *VSSDKDFPConfiguration_doCopyDfpProtectedAuthEnabled_dfpProtectedAuthMode(
    const VSSDKDFPConfiguration *configuration, bool dfpProtectedAuthEnabled,
    VSSDKDFPProtectedAuthMode dfpProtectedAuthMode, VornikError **error);
VORNIK_SDK_EXPORT bool VSSDKDFPConfiguration_isEqual(const VSSDKDFPConfiguration *a, const VSSDKDFPConfiguration *b);
VORNIK_SDK_EXPORT int32_t VSSDKDFPConfiguration_hash(const VSSDKDFPConfiguration *configuration);
VORNIK_SDK_EXPORT bool VSSDKDFPConfiguration_dfpProtectedAuthEnabled(const VSSDKDFPConfiguration *configuration);
VORNIK_SDK_EXPORT VSSDKDFPProtectedAuthMode VSSDKDFPConfiguration_dfpProtectedAuthMode(
    const VSSDKDFPConfiguration *configuration);
/* "DFPConfiguration(dfpProtectedAuthEnabled=..., dfpProtectedAuthMode=...)" (owned). */
VORNIK_SDK_EXPORT char *VSSDKDFPConfiguration_description(const VSSDKDFPConfiguration *configuration);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_SHARED_EXPORT_VSSDKNETWORKING_H */
