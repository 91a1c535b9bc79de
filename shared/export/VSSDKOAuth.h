/* The C interface of browser sign-in: start parameters, provider types, the result family and the
 * OAuth provider. Conventions are those of VSSDKBase.h. */
#ifndef VORNIK_SHARED_EXPORT_VSSDKOAUTH_H
#define VORNIK_SHARED_EXPORT_VSSDKOAUTH_H

#include "vornik/shared/export/VSSDKBase.h"
#include "vornik/shared/export/VSSDKData.h"
#include "vornik/shared/export/VSSDKSignIn.h"
#include "vornik/shared/export/VSSDKStorage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Provider types ---------------------------------------------------------------------------- */

/* OAuthProviderType, entries in ordinal order. */
typedef enum VSSDKOAuthProviderType {
  VSSDKOAuthProviderTypeAPPLE = 0,
  VSSDKOAuthProviderTypeAMAZON,
  VSSDKOAuthProviderTypeBITBUCKET,
  VSSDKOAuthProviderTypeCOINBASE,
  VSSDKOAuthProviderTypeDISCORD,
  VSSDKOAuthProviderTypeFACEBOOK,
  VSSDKOAuthProviderTypeFIGMA,
  VSSDKOAuthProviderTypeGITHUB,
  VSSDKOAuthProviderTypeGITLAB,
  VSSDKOAuthProviderTypeGOOGLE,
  VSSDKOAuthProviderTypeLINKEDIN,
  VSSDKOAuthProviderTypeMICROSOFT,
  VSSDKOAuthProviderTypeSALESFORCE,
  VSSDKOAuthProviderTypeSLACK,
  VSSDKOAuthProviderTypeSNAPCHAT,
  VSSDKOAuthProviderTypeTIKTOK,
  VSSDKOAuthProviderTypeTWITCH,
  VSSDKOAuthProviderTypeTWITTER,
  VSSDKOAuthProviderTypeYAHOO
} VSSDKOAuthProviderType;
#define VSSDKOAuthProviderType_count 19
/* The entry's name ("GOOGLE") and host name ("google"); borrowed, static; NULL out of range. */
VORNIK_SDK_EXPORT const char *VSSDKOAuthProviderType_name(VSSDKOAuthProviderType value);
/* JSON forms (the entry's name as a JSON string); NULL for a value out of range. */
VORNIK_SDK_EXPORT char *VSSDKOAuthProviderType_encodeToJson(VSSDKOAuthProviderType value);
VORNIK_SDK_EXPORT bool VSSDKOAuthProviderType_initWithJson(const char *json, VSSDKOAuthProviderType *value,
                                                          VornikError **error);
VORNIK_SDK_EXPORT const char *VSSDKOAuthProviderType_hostName(VSSDKOAuthProviderType value);

/* ---- Start parameters -------------------------------------------------------------------------- */

/* ---- Presentation context ---------------------------------------------------------------------- */

/* A window of the application over which a sign-in interface appears (identity equality). */
typedef struct VSSDKPresentationAnchor VSSDKPresentationAnchor;
/* A new, empty window, shown by nobody until a sign-in interface is put over it. Owned; NULL only
 * when out of memory. */
VORNIK_SDK_EXPORT VSSDKPresentationAnchor *VSSDKPresentationAnchor_init(void);

/* Tells a browser sign-in session and a Sign in with Apple controller over which window to
 * present: a provider serves as both kinds of the platform. */
typedef struct VSSDKPresentationContextProvider VSSDKPresentationContextProvider;
/* The host's provider.
 * presentationAnchor: asked once per browser session or Sign in with Apple request, on the thread
 *   of the flow's main dispatcher; answers an owned anchor (make one with VSSDKPresentationAnchor_init,
 *   or retain one of the host's), which the SDK releases. NULL: no window, and the browser session
 *   then does not start (the flow answers its no-browser error), while a Sign in with Apple request
 *   goes on without a parent window. */
typedef struct VSSDKPresentationContextProviderCallbacks {
  void *context;
  void (*releaseContext)(void *context); /* nullable */
  VSSDKPresentationAnchor *(*presentationAnchor)(void *context);
} VSSDKPresentationContextProviderCallbacks;
/* Owned. Fails for a NULL table or a NULL presentationAnchor. The table is copied. */
VORNIK_SDK_EXPORT VSSDKPresentationContextProvider *VSSDKPresentationContextProvider_initWithCallbacks(
    const VSSDKPresentationContextProviderCallbacks *callbacks, VornikError **error);
/* The provider that flows use when their parameters bring none: a new, empty window on every
 * call. Owned; NULL only when out of memory. */
typedef VSSDKPresentationContextProvider VSSDKDefaultPresenterContext;
VORNIK_SDK_EXPORT VSSDKDefaultPresenterContext *VSSDKDefaultPresenterContext_init(void);

/* ---- Start parameters ---------------------------------------------------------------------------
 * The start-parameter records share these conventions. Every field but a B2B SSO connection id is
 * optional and every such argument nullable (absent). Lists: `customScopes` is `customScopesCount`
 * texts; maps: `providerParamKeys` and `providerParamValues` are `providerParamsCount` texts each
 * (a repeated key keeps its first place and takes the later value); a NULL array with a count above
 * 0 fails. The platform's shorter initializers are the full one with NULL arguments. Presentation
 * context providers are retained by the record; a record made through these functions reads back
 * the caller's own provider handle, one that the SDK made (such as the parameters handed to a
 * host's OAuth provider) a handle of the same provider made for it. Readers
 * follow VSSDKBase.h (Records); besides, `sessionDurationMinutes` answers true and the value in
 * `*minutes` when present, and list and map counts are -1 when absent. Plain, immutable records. */

/* What the host asks of a browser sign-in (`applePresentationContextProvider` serves Sign in with
 * Apple, `oauthPresentationContextProvider` the browser session). Owned. */
typedef struct VSSDKOAuthStartParameters VSSDKOAuthStartParameters;
VORNIK_SDK_EXPORT VSSDKOAuthStartParameters *
VSSDKOAuthStartParameters_initWithLoginRedirectUrl_signupRedirectUrl_customScopes_providerParams_oauthAttachToken_sessionDurationMinutes_applePresentationContextProvider_oauthPresentationContextProvider(
    const char *loginRedirectUrl, const char *signupRedirectUrl, const char *const *customScopes,
    size_t customScopesCount, const char *const *providerParamKeys, const char *const *providerParamValues,
    size_t providerParamsCount, const char *oauthAttachToken, const int32_t *sessionDurationMinutes,
    VSSDKPresentationContextProvider *applePresentationContextProvider,
    VSSDKPresentationContextProvider *oauthPresentationContextProvider, VornikError **error);
VORNIK_SDK_EXPORT VSSDKPresentationContextProvider *VSSDKOAuthStartParameters_applePresentationContextProvider(
    const VSSDKOAuthStartParameters *parameters);
VORNIK_SDK_EXPORT VSSDKPresentationContextProvider *VSSDKOAuthStartParameters_oauthPresentationContextProvider(
    const VSSDKOAuthStartParameters *parameters);
VORNIK_SDK_EXPORT const char *VSSDKOAuthStartParameters_loginRedirectUrl(const VSSDKOAuthStartParameters *parameters);
VORNIK_SDK_EXPORT const char *VSSDKOAuthStartParameters_signupRedirectUrl(const VSSDKOAuthStartParameters *parameters);
VORNIK_SDK_EXPORT const char *VSSDKOAuthStartParameters_oauthAttachToken(const VSSDKOAuthStartParameters *parameters);
VORNIK_SDK_EXPORT bool VSSDKOAuthStartParameters_sessionDurationMinutes(const VSSDKOAuthStartParameters *parameters,
                                                                       int32_t *minutes);
VORNIK_SDK_EXPORT int64_t VSSDKOAuthStartParameters_customScopesCount(const VSSDKOAuthStartParameters *parameters);
VORNIK_SDK_EXPORT const char *VSSDKOAuthStartParameters_customScopeAt(const VSSDKOAuthStartParameters *parameters,
                                                                     size_t index);
/* Entries in insertion order. */
VORNIK_SDK_EXPORT int64_t VSSDKOAuthStartParameters_providerParamsCount(const VSSDKOAuthStartParameters *parameters);
VORNIK_SDK_EXPORT bool VSSDKOAuthStartParameters_providerParamAt(const VSSDKOAuthStartParameters *parameters,
                                                                 size_t index, const char **key, const char **value);

/* ---- B2B start parameters ---------------------------------------------------------------------- */

/* The B2B records of a browser sign-in. Their toOAuthStartParameters answers (owned) a
 * VSSDKOAuthStartParameters whose only present field is the record's
 * oauthPresentationContextProvider (the same handle); NULL for NULL. */
typedef struct VSSDKB2BOAuthStartParameters VSSDKB2BOAuthStartParameters;
typedef struct VSSDKB2BOAuthDiscoveryStartParameters VSSDKB2BOAuthDiscoveryStartParameters;
typedef struct VSSDKB2BSSOStartParameters VSSDKB2BSSOStartParameters;

VORNIK_SDK_EXPORT VSSDKB2BOAuthStartParameters *
VSSDKB2BOAuthStartParameters_initWithLoginRedirectUrl_signupRedirectUrl_organizationId_organizationSlug_customScopes_providerParams_sessionDurationMinutes_oauthPresentationContextProvider(
    const char *loginRedirectUrl, const char *signupRedirectUrl, const char *organizationId,
    const char *organizationSlug, const char *const *customScopes, size_t customScopesCount,
    const char *const *providerParamKeys, const char *const *providerParamValues, size_t providerParamsCount,
    const int32_t *sessionDurationMinutes, VSSDKPresentationContextProvider *oauthPresentationContextProvider,
    VornikError **error);
VORNIK_SDK_EXPORT VSSDKPresentationContextProvider *VSSDKB2BOAuthStartParameters_oauthPresentationContextProvider(
    const VSSDKB2BOAuthStartParameters *p);
VORNIK_SDK_EXPORT const char *VSSDKB2BOAuthStartParameters_loginRedirectUrl(const VSSDKB2BOAuthStartParameters *p);
VORNIK_SDK_EXPORT const char *VSSDKB2BOAuthStartParameters_signupRedirectUrl(const VSSDKB2BOAuthStartParameters *p);
VORNIK_SDK_EXPORT const char *VSSDKB2BOAuthStartParameters_organizationId(const VSSDKB2BOAuthStartParameters *p);
VORNIK_SDK_EXPORT const char *VSSDKB2BOAuthStartParameters_organizationSlug(const VSSDKB2BOAuthStartParameters *p);
VORNIK_SDK_EXPORT bool VSSDKB2BOAuthStartParameters_sessionDurationMinutes(const VSSDKB2BOAuthStartParameters *p,
                                                                          int32_t *minutes);
VORNIK_SDK_EXPORT int64_t VSSDKB2BOAuthStartParameters_customScopesCount(const VSSDKB2BOAuthStartParameters *p);
VORNIK_SDK_EXPORT const char *VSSDKB2BOAuthStartParameters_customScopeAt(const VSSDKB2BOAuthStartParameters *p,
                                                                        size_t index);
VORNIK_SDK_EXPORT int64_t VSSDKB2BOAuthStartParameters_providerParamsCount(const VSSDKB2BOAuthStartParameters *p);
VORNIK_SDK_EXPORT bool VSSDKB2BOAuthStartParameters_providerParamAt(const VSSDKB2BOAuthStartParameters *p, size_t index,
                                                                    const char **key, const char **value);
VORNIK_SDK_EXPORT VSSDKOAuthStartParameters *VSSDKB2BOAuthStartParameters_toOAuthStartParameters(
    const VSSDKB2BOAuthStartParameters *p);

VORNIK_SDK_EXPORT VSSDKB2BOAuthDiscoveryStartParameters *
VSSDKB2BOAuthDiscoveryStartParameters_initWithDiscoveryRedirectUrl_customScopes_providerParams_oauthPresentationContextProvider(
    const char *discoveryRedirectUrl, const char *const *customScopes, size_t customScopesCount,
    const char *const *providerParamKeys, const char *const *providerParamValues, size_t providerParamsCount,
    VSSDKPresentationContextProvider *oauthPresentationContextProvider, VornikError **error);
VORNIK_SDK_EXPORT VSSDKPresentationContextProvider *VSSDKB2BOAuthDiscoveryStartParameters_oauthPresentationContextProvider(
    const VSSDKB2BOAuthDiscoveryStartParameters *p);
VORNIK_SDK_EXPORT const char *VSSDKB2BOAuthDiscoveryStartParameters_discoveryRedirectUrl(
    const VSSDKB2BOAuthDiscoveryStartParameters *p);
VORNIK_SDK_EXPORT int64_t VSSDKB2BOAuthDiscoveryStartParameters_customScopesCount(
    const VSSDKB2BOAuthDiscoveryStartParameters *p);
VORNIK_SDK_EXPORT const char *VSSDKB2BOAuthDiscoveryStartParameters_customScopeAt(
    const VSSDKB2BOAuthDiscoveryStartParameters *p, size_t index);
VORNIK_SDK_EXPORT int64_t VSSDKB2BOAuthDiscoveryStartParameters_providerParamsCount(
    const VSSDKB2BOAuthDiscoveryStartParameters *p);
VORNIK_SDK_EXPORT bool VSSDKB2BOAuthDiscoveryStartParameters_providerParamAt(
    const VSSDKB2BOAuthDiscoveryStartParameters *p, size_t index, const char **key, const char **value);
VORNIK_SDK_EXPORT VSSDKOAuthStartParameters *VSSDKB2BOAuthDiscoveryStartParameters_toOAuthStartParameters(
    const VSSDKB2BOAuthDiscoveryStartParameters *p);

/* `connectionId` is required. */
VORNIK_SDK_EXPORT VSSDKB2BSSOStartParameters *
VSSDKB2BSSOStartParameters_initWithConnectionId_loginRedirectUrl_signupRedirectUrl_sessionDurationMinutes_oauthPresentationContextProvider(
    const char *connectionId, const char *loginRedirectUrl, const char *signupRedirectUrl,
    const int32_t *sessionDurationMinutes, VSSDKPresentationContextProvider *oauthPresentationContextProvider,
    VornikError **error);
VORNIK_SDK_EXPORT VSSDKPresentationContextProvider *VSSDKB2BSSOStartParameters_oauthPresentationContextProvider(
    const VSSDKB2BSSOStartParameters *p);
VORNIK_SDK_EXPORT const char *VSSDKB2BSSOStartParameters_connectionId(const VSSDKB2BSSOStartParameters *p);
VORNIK_SDK_EXPORT const char *VSSDKB2BSSOStartParameters_loginRedirectUrl(const VSSDKB2BSSOStartParameters *p);
VORNIK_SDK_EXPORT const char *VSSDKB2BSSOStartParameters_signupRedirectUrl(const VSSDKB2BSSOStartParameters *p);
VORNIK_SDK_EXPORT bool VSSDKB2BSSOStartParameters_sessionDurationMinutes(const VSSDKB2BSSOStartParameters *p,
                                                                        int32_t *minutes);
VORNIK_SDK_EXPORT VSSDKOAuthStartParameters *VSSDKB2BSSOStartParameters_toOAuthStartParameters(
    const VSSDKB2BSSOStartParameters *p);

/* ---- Results ----------------------------------------------------------------------------------- */

/* The outcome of a sign-in: VornikObject_className names the case ("VSSDKOAuthResultClassicToken",
 * "VSSDKOAuthResultIDToken", "VSSDKOAuthResultError"). Immutable values. */
typedef struct VSSDKOAuthResult VSSDKOAuthResult;
typedef VSSDKOAuthResult VSSDKOAuthResultClassicToken;
typedef VSSDKOAuthResult VSSDKOAuthResultIDToken;
typedef VSSDKOAuthResult VSSDKOAuthResultError;
/* Owned; required texts must not be NULL, `name` is nullable (absent). The doCopy forms make a
 * new value of the same case and fail for a value of another case. */
VORNIK_SDK_EXPORT VSSDKOAuthResultClassicToken *VSSDKOAuthResultClassicToken_initWithToken(const char *token,
                                                                                          VornikError **error);
VORNIK_SDK_EXPORT VSSDKOAuthResultClassicToken *VSSDKOAuthResultClassicToken_doCopyToken(
    const VSSDKOAuthResultClassicToken *result, const char *token, VornikError **error);
VORNIK_SDK_EXPORT VSSDKOAuthResultIDToken *VSSDKOAuthResultIDToken_initWithToken_nonce_name(const char *token,
                                                                                           const char *nonce,
                                                                                           const char *name,
                                                                                           VornikError **error);
VORNIK_SDK_EXPORT VSSDKOAuthResultIDToken *VSSDKOAuthResultIDToken_doCopyToken_nonce_name(
    const VSSDKOAuthResultIDToken *result, const char *token, const char *nonce, const char *name, VornikError **error);
VORNIK_SDK_EXPORT VSSDKOAuthResultError *VSSDKOAuthResultError_initWithMessage(const char *message,
                                                                              VornikError **error);
VORNIK_SDK_EXPORT VSSDKOAuthResultError *VSSDKOAuthResultError_doCopyMessage(const VSSDKOAuthResultError *result,
                                                                            const char *message, VornikError **error);
/* Field readers. */
VORNIK_SDK_EXPORT const char *VSSDKOAuthResultClassicToken_token(const VSSDKOAuthResultClassicToken *result);
VORNIK_SDK_EXPORT const char *VSSDKOAuthResultIDToken_token(const VSSDKOAuthResultIDToken *result);
VORNIK_SDK_EXPORT const char *VSSDKOAuthResultIDToken_nonce(const VSSDKOAuthResultIDToken *result);
VORNIK_SDK_EXPORT const char *VSSDKOAuthResultIDToken_name(const VSSDKOAuthResultIDToken *result);
VORNIK_SDK_EXPORT const char *VSSDKOAuthResultError_message(const VSSDKOAuthResultError *result);
/* Same case and equal fields; two NULLs are equal. */
VORNIK_SDK_EXPORT bool VSSDKOAuthResult_isEqual(const VSSDKOAuthResult *a, const VSSDKOAuthResult *b);
VORNIK_SDK_EXPORT int32_t VSSDKOAuthResult_hash(const VSSDKOAuthResult *result);
/* "ClassicToken(token=...)" and so on. */
VORNIK_SDK_EXPORT char *VSSDKOAuthResult_description(const VSSDKOAuthResult *result);
/* The JSON form with the class discriminator "type" (the family's serializer). */
VORNIK_SDK_EXPORT char *VSSDKOAuthResult_encodeToJson(const VSSDKOAuthResult *result);

/* The JSON helper's forms (VSSDKJsonSerDeHelper, VSSDKSignIn.h): the result's JSON as above
 * (owned), and the provider type named by a JSON string ("\"GOOGLE\"") into `*type`. Both fail
 * (bridged) for NULL arguments; the decoder also for text that is not a JSON string naming an
 * entry. */
VORNIK_SDK_EXPORT char *VSSDKJsonSerDeHelper_encodeOAuthResultData(const VSSDKJsonSerDeHelper *helper,
                                                                  const VSSDKOAuthResult *data, VornikError **error);
VORNIK_SDK_EXPORT bool VSSDKJsonSerDeHelper_decodeOAuthProviderTypeData(const VSSDKJsonSerDeHelper *helper,
                                                                       const char *data, VSSDKOAuthProviderType *type,
                                                                       VornikError **error);

/* ---- Provider ---------------------------------------------------------------------------------- */

/* The OAuth provider (VSSDKIOAuthProvider is declared in VSSDKData.h). */
typedef VSSDKIOAuthProvider VSSDKOAuthProvider;
/* The platform's provider for the app `packageName`, using `encryptionClient` (retained) for the
 * Sign in with Apple nonce. Owned; fails for NULL arguments. */
VORNIK_SDK_EXPORT VSSDKOAuthProvider *VSSDKOAuthProvider_initWithPackageName_encryptionClient(
    const char *packageName, VSSDKVornikEncryptionClient *encryptionClient, VornikError **error);
/* The provider's isSupported (the platform's provider answers true: a missing browser shows as an
 * Error result of the flow); false for NULL. */
VORNIK_SDK_EXPORT bool VSSDKIOAuthProvider_isSupported(const VSSDKIOAuthProvider *provider);
/* Runs a sign-in with `type`: Sign in with Apple for APPLE, else the browser flow from the start
 * URL built from `baseUrl`, the token information, `parameters` and a PKCE pair of `pkceClient`.
 * `completion` gets a VSSDKOAuthResult (borrowed); the provider reports its own failures as an
 * Error result. Fails only for NULL arguments, a type out of range, or cancellation. */
VORNIK_SDK_EXPORT void
VSSDKIOAuthProvider_getOAuthTokenParameters_pkceClient_dispatchers_type_baseUrl_publicTokenInfo_completionHandler(
    VSSDKIOAuthProvider *provider, const VSSDKOAuthStartParameters *parameters, VSSDKPKCEClient *pkceClient,
    const VSSDKVornikDispatchers *dispatchers, VSSDKOAuthProviderType type, const char *baseUrl,
    const VSSDKPublicTokenInfo *publicTokenInfo, VSSDKObjectCompletion completion, void *context);
/* Opens the browser flow at `url` and answers the result of its callback URL, as above. */
VORNIK_SDK_EXPORT void VSSDKIOAuthProvider_startBrowserFlowUrl_parameters_dispatchers_completionHandler(
    VSSDKIOAuthProvider *provider, const char *url, const VSSDKOAuthStartParameters *parameters,
    const VSSDKVornikDispatchers *dispatchers, VSSDKObjectCompletion completion, void *context);

/* A provider that the host implements (for example to hand to the internal configuration).
 * isSupported: synchronous, any thread.
 * getOAuthToken, startBrowserFlow: run on I/O worker threads with borrowed arguments (retain to
 * keep; `parameters` and `dispatchers` may be NULL only when the caller passed none); finish with a
 * VSSDKOAuthResult (VSSDKHostCompletion_finishWithObject) or a failure. */
typedef struct VSSDKIOAuthProviderCallbacks {
  void *context;
  void (*releaseContext)(void *context); /* nullable */
  bool (*isSupported)(void *context);
  void (*getOAuthToken)(void *context, VSSDKOAuthStartParameters *parameters, VSSDKPKCEClient *pkceClient,
                        VSSDKVornikDispatchers *dispatchers, VSSDKOAuthProviderType type, const char *baseUrl,
                        VSSDKPublicTokenInfo *publicTokenInfo, VSSDKHostCompletion *completion);
  void (*startBrowserFlow)(void *context, const char *url, VSSDKOAuthStartParameters *parameters,
                           VSSDKVornikDispatchers *dispatchers, VSSDKHostCompletion *completion);
} VSSDKIOAuthProviderCallbacks;
/* Owned; fails for a NULL table or member. */
VORNIK_SDK_EXPORT VSSDKIOAuthProvider *VSSDKIOAuthProvider_initWithCallbacks(const VSSDKIOAuthProviderCallbacks *callbacks,
                                                                           VornikError **error);

/* ---- Errors ------------------------------------------------------------------------------------ */

/* Members of the VornikError family without message; the provider raises none of them. Owned. */
typedef VornikException VSSDKOAuthException;
/* `cause` nullable (retained as the error's cause). */
VORNIK_SDK_EXPORT VSSDKOAuthException *VSSDKOAuthException_initWithCause(VornikException *cause);
VORNIK_SDK_EXPORT VornikException *VSSDKOAuthUnsupportedError_init(void);
VORNIK_SDK_EXPORT VornikException *VSSDKInvalidAuthorizationCredential_init(void);
VORNIK_SDK_EXPORT VornikException *VSSDKMissingAuthorizationCredentialIDToken_init(void);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_SHARED_EXPORT_VSSDKOAUTH_H */
