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
VORNIK_SDK_EXPORT const char *VSSDKOAuthProviderType_hostName(VSSDKOAuthProviderType value);

/* ---- Start parameters -------------------------------------------------------------------------- */

/* What the host asks of a browser sign-in. Every field is optional. Immutable. The presentation
 * context providers of the platform do not cross the C interface: the browser window is the
 * SDK's own. */
typedef struct VSSDKOAuthStartParameters VSSDKOAuthStartParameters;
/* The full initializer; every argument nullable (absent). `customScopes` is `customScopesCount`
 * texts; `providerParamKeys` and `providerParamValues` are `providerParamsCount` texts each (a
 * repeated key keeps its first place and takes the later value); a NULL array with a count above 0
 * fails. Owned. The shorter forms of the platform are this one with NULL arguments. */
VORNIK_SDK_EXPORT VSSDKOAuthStartParameters *
VSSDKOAuthStartParameters_initWithLoginRedirectUrl_signupRedirectUrl_customScopes_providerParams_oauthAttachToken_sessionDurationMinutes(
    const char *loginRedirectUrl, const char *signupRedirectUrl, const char *const *customScopes,
    size_t customScopesCount, const char *const *providerParamKeys, const char *const *providerParamValues,
    size_t providerParamsCount, const char *oauthAttachToken, const int32_t *sessionDurationMinutes,
    VSSDKError **error);
/* Borrowed texts; NULL when absent or for NULL. */
VORNIK_SDK_EXPORT const char *VSSDKOAuthStartParameters_loginRedirectUrl(const VSSDKOAuthStartParameters *parameters);
VORNIK_SDK_EXPORT const char *VSSDKOAuthStartParameters_signupRedirectUrl(const VSSDKOAuthStartParameters *parameters);
VORNIK_SDK_EXPORT const char *VSSDKOAuthStartParameters_oauthAttachToken(const VSSDKOAuthStartParameters *parameters);
/* True and the value in `*minutes` when present. */
VORNIK_SDK_EXPORT bool VSSDKOAuthStartParameters_sessionDurationMinutes(const VSSDKOAuthStartParameters *parameters,
                                                                       int32_t *minutes);
/* The scopes: -1 when absent, else their number; element `index` borrowed (NULL out of range). */
VORNIK_SDK_EXPORT int64_t VSSDKOAuthStartParameters_customScopesCount(const VSSDKOAuthStartParameters *parameters);
VORNIK_SDK_EXPORT const char *VSSDKOAuthStartParameters_customScopeAt(const VSSDKOAuthStartParameters *parameters,
                                                                     size_t index);
/* The provider parameters: -1 when absent, else their number; key and value of entry `index` in
 * insertion order, borrowed (false out of range). */
VORNIK_SDK_EXPORT int64_t VSSDKOAuthStartParameters_providerParamsCount(const VSSDKOAuthStartParameters *parameters);
VORNIK_SDK_EXPORT bool VSSDKOAuthStartParameters_providerParamAt(const VSSDKOAuthStartParameters *parameters,
                                                                 size_t index, const char **key, const char **value);

/* ---- B2B start parameters ---------------------------------------------------------------------- */

/* The B2B records of a browser sign-in, with the same conventions as VSSDKOAuthStartParameters
 * (texts, lists and maps nullable; scopes and parameters read with -1 for absent). Immutable. Their
 * toOAuthStartParameters answers (owned) a VSSDKOAuthStartParameters that carries only the
 * presentation context provider, which does not cross the C interface: all its fields are absent.
 * Every function answers NULL, false or -1 for a NULL record. */
typedef struct VSSDKB2BOAuthStartParameters VSSDKB2BOAuthStartParameters;
typedef struct VSSDKB2BOAuthDiscoveryStartParameters VSSDKB2BOAuthDiscoveryStartParameters;
typedef struct VSSDKB2BSSOStartParameters VSSDKB2BSSOStartParameters;

VORNIK_SDK_EXPORT VSSDKB2BOAuthStartParameters *
VSSDKB2BOAuthStartParameters_initWithLoginRedirectUrl_signupRedirectUrl_organizationId_organizationSlug_customScopes_providerParams_sessionDurationMinutes(
    const char *loginRedirectUrl, const char *signupRedirectUrl, const char *organizationId,
    const char *organizationSlug, const char *const *customScopes, size_t customScopesCount,
    const char *const *providerParamKeys, const char *const *providerParamValues, size_t providerParamsCount,
    const int32_t *sessionDurationMinutes, VSSDKError **error);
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
VSSDKB2BOAuthDiscoveryStartParameters_initWithDiscoveryRedirectUrl_customScopes_providerParams(
    const char *discoveryRedirectUrl, const char *const *customScopes, size_t customScopesCount,
    const char *const *providerParamKeys, const char *const *providerParamValues, size_t providerParamsCount,
    VSSDKError **error);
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
VSSDKB2BSSOStartParameters_initWithConnectionId_loginRedirectUrl_signupRedirectUrl_sessionDurationMinutes(
    const char *connectionId, const char *loginRedirectUrl, const char *signupRedirectUrl,
    const int32_t *sessionDurationMinutes, VSSDKError **error);
VORNIK_SDK_EXPORT const char *VSSDKB2BSSOStartParameters_connectionId(const VSSDKB2BSSOStartParameters *p);
VORNIK_SDK_EXPORT const char *VSSDKB2BSSOStartParameters_loginRedirectUrl(const VSSDKB2BSSOStartParameters *p);
VORNIK_SDK_EXPORT const char *VSSDKB2BSSOStartParameters_signupRedirectUrl(const VSSDKB2BSSOStartParameters *p);
VORNIK_SDK_EXPORT bool VSSDKB2BSSOStartParameters_sessionDurationMinutes(const VSSDKB2BSSOStartParameters *p,
                                                                        int32_t *minutes);
VORNIK_SDK_EXPORT VSSDKOAuthStartParameters *VSSDKB2BSSOStartParameters_toOAuthStartParameters(
    const VSSDKB2BSSOStartParameters *p);

/* ---- Results ----------------------------------------------------------------------------------- */

/* The outcome of a sign-in: VSSDKObject_className names the case ("VSSDKOAuthResultClassicToken",
 * "VSSDKOAuthResultIDToken", "VSSDKOAuthResultError"). Immutable values. */
typedef struct VSSDKOAuthResult VSSDKOAuthResult;
typedef VSSDKOAuthResult VSSDKOAuthResultClassicToken;
typedef VSSDKOAuthResult VSSDKOAuthResultIDToken;
typedef VSSDKOAuthResult VSSDKOAuthResultError;
/* Owned; required texts must not be NULL, `name` is nullable (absent). The doCopy forms make a
 * new value of the same case and fail for a value of another case. */
VORNIK_SDK_EXPORT VSSDKOAuthResultClassicToken *VSSDKOAuthResultClassicToken_initWithToken(const char *token,
                                                                                          VSSDKError **error);
VORNIK_SDK_EXPORT VSSDKOAuthResultClassicToken *VSSDKOAuthResultClassicToken_doCopyToken(
    const VSSDKOAuthResultClassicToken *result, const char *token, VSSDKError **error);
VORNIK_SDK_EXPORT VSSDKOAuthResultIDToken *VSSDKOAuthResultIDToken_initWithToken_nonce_name(const char *token,
                                                                                           const char *nonce,
                                                                                           const char *name,
                                                                                           VSSDKError **error);
VORNIK_SDK_EXPORT VSSDKOAuthResultIDToken *VSSDKOAuthResultIDToken_doCopyToken_nonce_name(
    const VSSDKOAuthResultIDToken *result, const char *token, const char *nonce, const char *name, VSSDKError **error);
VORNIK_SDK_EXPORT VSSDKOAuthResultError *VSSDKOAuthResultError_initWithMessage(const char *message,
                                                                              VSSDKError **error);
VORNIK_SDK_EXPORT VSSDKOAuthResultError *VSSDKOAuthResultError_doCopyMessage(const VSSDKOAuthResultError *result,
                                                                            const char *message, VSSDKError **error);
/* Field readers, borrowed; NULL for NULL, for another case, or for an absent name. */
VORNIK_SDK_EXPORT const char *VSSDKOAuthResultClassicToken_token(const VSSDKOAuthResultClassicToken *result);
VORNIK_SDK_EXPORT const char *VSSDKOAuthResultIDToken_token(const VSSDKOAuthResultIDToken *result);
VORNIK_SDK_EXPORT const char *VSSDKOAuthResultIDToken_nonce(const VSSDKOAuthResultIDToken *result);
VORNIK_SDK_EXPORT const char *VSSDKOAuthResultIDToken_name(const VSSDKOAuthResultIDToken *result);
VORNIK_SDK_EXPORT const char *VSSDKOAuthResultError_message(const VSSDKOAuthResultError *result);
/* Same case and equal fields; two NULLs are equal. */
VORNIK_SDK_EXPORT bool VSSDKOAuthResult_isEqual(const VSSDKOAuthResult *a, const VSSDKOAuthResult *b);
VORNIK_SDK_EXPORT int32_t VSSDKOAuthResult_hash(const VSSDKOAuthResult *result);
/* "ClassicToken(token=...)" and so on. Owned; NULL for NULL. */
VORNIK_SDK_EXPORT char *VSSDKOAuthResult_description(const VSSDKOAuthResult *result);
/* The JSON form with the class discriminator "type" (the family's serializer). Owned; NULL for NULL. */
VORNIK_SDK_EXPORT char *VSSDKOAuthResult_encodeToJson(const VSSDKOAuthResult *result);

/* The JSON helper's forms (VSSDKJsonSerDeHelper, VSSDKSignIn.h): the result's JSON as above
 * (owned), and the provider type named by a JSON string ("\"GOOGLE\"") into `*type`. Both fail
 * (bridged) for NULL arguments; the decoder also for text that is not a JSON string naming an
 * entry. */
VORNIK_SDK_EXPORT char *VSSDKJsonSerDeHelper_encodeOAuthResultData(const VSSDKJsonSerDeHelper *helper,
                                                                  const VSSDKOAuthResult *data, VSSDKError **error);
VORNIK_SDK_EXPORT bool VSSDKJsonSerDeHelper_decodeOAuthProviderTypeData(const VSSDKJsonSerDeHelper *helper,
                                                                       const char *data, VSSDKOAuthProviderType *type,
                                                                       VSSDKError **error);

/* ---- Provider ---------------------------------------------------------------------------------- */

/* The OAuth provider (VSSDKIOAuthProvider is declared in VSSDKData.h). */
typedef VSSDKIOAuthProvider VSSDKOAuthProvider;
/* The platform's provider for the app `packageName`, using `encryptionClient` (retained) for the
 * Sign in with Apple nonce. Owned; fails for NULL arguments. */
VORNIK_SDK_EXPORT VSSDKOAuthProvider *VSSDKOAuthProvider_initWithPackageName_encryptionClient(
    const char *packageName, VSSDKVornikEncryptionClient *encryptionClient, VSSDKError **error);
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
                                                                           VSSDKError **error);

/* ---- Errors ------------------------------------------------------------------------------------ */

/* Members of the VornikError family without message; the provider raises none of them. Owned. */
typedef VSSDKException VSSDKOAuthException;
/* `cause` nullable (retained as the error's cause). */
VORNIK_SDK_EXPORT VSSDKOAuthException *VSSDKOAuthException_initWithCause(VSSDKException *cause);
VORNIK_SDK_EXPORT VSSDKException *VSSDKOAuthUnsupportedError_init(void);
VORNIK_SDK_EXPORT VSSDKException *VSSDKInvalidAuthorizationCredential_init(void);
VORNIK_SDK_EXPORT VSSDKException *VSSDKMissingAuthorizationCredentialIDToken_init(void);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_SHARED_EXPORT_VSSDKOAUTH_H */
