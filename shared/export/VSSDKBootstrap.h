/* The C interface of the bootstrap settings and the access policy. Conventions are those of
 * VSSDKBase.h; every function is synchronous and may be called from any thread. Lists of texts
 * are passed as an array of `count` texts (NULL allowed when `count` is 0) and read back by
 * index. Records are immutable; nested records are borrowed from the record that holds them. */
#ifndef VORNIK_SHARED_EXPORT_VSSDKBOOTSTRAP_H
#define VORNIK_SHARED_EXPORT_VSSDKBOOTSTRAP_H

#include "vornik/shared/export/VSSDKBase.h"
#include "vornik/shared/export/VSSDKNetworking.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VSSDKCaptchaSettings VSSDKCaptchaSettings;
typedef struct VSSDKPasswordConfig VSSDKPasswordConfig;
typedef struct VSSDKRBACPolicy VSSDKRBACPolicy;
typedef struct VSSDKRBACPolicyRole VSSDKRBACPolicyRole;
typedef struct VSSDKRBACPermission VSSDKRBACPermission;
typedef struct VSSDKRBACPolicyResource VSSDKRBACPolicyResource;
typedef VornikException VSSDKDFPNotConfiguredError;

/* Vertical, entries in ordinal order. */
typedef enum VSSDKVertical { VSSDKVerticalB2B = 0, VSSDKVerticalCONSUMER = 1 } VSSDKVertical;
#define VSSDKVertical_count 2
/* The entry's name, borrowed and static; NULL outside the enumeration. */
VORNIK_SDK_EXPORT const char *VSSDKVertical_name(VSSDKVertical value);

/* ---- Bootstrap settings ---------------------------------------------------------------------------- */

/* All seventeen values, no defaults. Required: requestId, emailDomains (when the count is not 0),
 * captchaSettings. Nullable: cnameDomain, slugPattern, dfpProtectedAuthMode (absent),
 * passwordConfig, rbacPolicy. Nested records are shared, not copied. Owned. */
VORNIK_SDK_EXPORT VSSDKBootstrapResponse *
VSSDKBootstrapResponse_initWithStatusCode_requestId_disableSDKWatermark_cnameDomain_emailDomains_captchaSettings_pkceRequiredForEmailMagicLinks_pkceRequiredForPasswordResets_pkceRequiredForOAuth_pkceRequiredForSso_slugPattern_createOrganizationEnabled_dfpProtectedAuthEnabled_dfpProtectedAuthMode_passwordConfig_rbacPolicy_vertical(
    int32_t statusCode, const char *requestId, bool disableSDKWatermark, const char *cnameDomain,
    const char *const *emailDomains, size_t emailDomainCount, VSSDKCaptchaSettings *captchaSettings,
    bool pkceRequiredForEmailMagicLinks, bool pkceRequiredForPasswordResets, bool pkceRequiredForOAuth,
    bool pkceRequiredForSso, const char *slugPattern, bool createOrganizationEnabled, bool dfpProtectedAuthEnabled,
    const VSSDKDFPProtectedAuthMode *dfpProtectedAuthMode, VSSDKPasswordConfig *passwordConfig,
    VSSDKRBACPolicy *rbacPolicy, VSSDKVertical vertical, VornikError **error);
/* A new record from all seventeen values, as the initializer takes them. */
VORNIK_SDK_EXPORT VSSDKBootstrapResponse *
VSSDKBootstrapResponse_doCopyStatusCode_requestId_disableSDKWatermark_cnameDomain_emailDomains_captchaSettings_pkceRequiredForEmailMagicLinks_pkceRequiredForPasswordResets_pkceRequiredForOAuth_pkceRequiredForSso_slugPattern_createOrganizationEnabled_dfpProtectedAuthEnabled_dfpProtectedAuthMode_passwordConfig_rbacPolicy_vertical(
    const VSSDKBootstrapResponse *response, int32_t statusCode, const char *requestId, bool disableSDKWatermark,
    const char *cnameDomain, const char *const *emailDomains, size_t emailDomainCount,
    VSSDKCaptchaSettings *captchaSettings, bool pkceRequiredForEmailMagicLinks, bool pkceRequiredForPasswordResets,
    bool pkceRequiredForOAuth, bool pkceRequiredForSso, const char *slugPattern, bool createOrganizationEnabled,
    bool dfpProtectedAuthEnabled, const VSSDKDFPProtectedAuthMode *dfpProtectedAuthMode,
    VSSDKPasswordConfig *passwordConfig, VSSDKRBACPolicy *rbacPolicy, VSSDKVertical vertical, VornikError **error);
/* Reads the settings' JSON with the API client's JSON settings (VSSDKBase.h, JSON forms). */
VORNIK_SDK_EXPORT VSSDKBootstrapResponse *VSSDKBootstrapResponse_initWithJson(const char *json, VornikError **error);
VORNIK_SDK_EXPORT bool VSSDKBootstrapResponse_disableSDKWatermark(const VSSDKBootstrapResponse *response);
/* Borrowed; NULL when absent. */
VORNIK_SDK_EXPORT const char *VSSDKBootstrapResponse_cnameDomain(const VSSDKBootstrapResponse *response);
VORNIK_SDK_EXPORT size_t VSSDKBootstrapResponse_emailDomainsCount(const VSSDKBootstrapResponse *response);
/* Borrowed; NULL for an index out of range. */
VORNIK_SDK_EXPORT const char *VSSDKBootstrapResponse_emailDomainAt(const VSSDKBootstrapResponse *response,
                                                                   size_t index);
/* Borrowed. */
VORNIK_SDK_EXPORT VSSDKCaptchaSettings *VSSDKBootstrapResponse_captchaSettings(const VSSDKBootstrapResponse *response);
VORNIK_SDK_EXPORT bool VSSDKBootstrapResponse_pkceRequiredForEmailMagicLinks(const VSSDKBootstrapResponse *response);
VORNIK_SDK_EXPORT bool VSSDKBootstrapResponse_pkceRequiredForPasswordResets(const VSSDKBootstrapResponse *response);
VORNIK_SDK_EXPORT bool VSSDKBootstrapResponse_pkceRequiredForOAuth(const VSSDKBootstrapResponse *response);
VORNIK_SDK_EXPORT bool VSSDKBootstrapResponse_pkceRequiredForSso(const VSSDKBootstrapResponse *response);
VORNIK_SDK_EXPORT const char *VSSDKBootstrapResponse_slugPattern(const VSSDKBootstrapResponse *response);
VORNIK_SDK_EXPORT bool VSSDKBootstrapResponse_createOrganizationEnabled(const VSSDKBootstrapResponse *response);
/* False when absent (read as OBSERVATION by the core); else stores the mode. */
VORNIK_SDK_EXPORT bool VSSDKBootstrapResponse_dfpProtectedAuthMode(const VSSDKBootstrapResponse *response,
                                                                   VSSDKDFPProtectedAuthMode *mode);
/* Borrowed; NULL when absent. */
VORNIK_SDK_EXPORT VSSDKPasswordConfig *VSSDKBootstrapResponse_passwordConfig(const VSSDKBootstrapResponse *response);
VORNIK_SDK_EXPORT VSSDKRBACPolicy *VSSDKBootstrapResponse_rbacPolicy(const VSSDKBootstrapResponse *response);
VORNIK_SDK_EXPORT VSSDKVertical VSSDKBootstrapResponse_vertical(const VSSDKBootstrapResponse *response);
/* Value equality (nested records by identity) and the matching hash. */
VORNIK_SDK_EXPORT bool VSSDKBootstrapResponse_isEqual(const VSSDKBootstrapResponse *a, const VSSDKBootstrapResponse *b);
VORNIK_SDK_EXPORT int32_t VSSDKBootstrapResponse_hash(const VSSDKBootstrapResponse *response);

/* Plain records (identity equality). Owned. `siteKey` required. */
VORNIK_SDK_EXPORT VSSDKCaptchaSettings *VSSDKCaptchaSettings_initWithEnabled_siteKey(bool enabled, const char *siteKey,
                                                                                     VornikError **error);
VORNIK_SDK_EXPORT bool VSSDKCaptchaSettings_enabled(const VSSDKCaptchaSettings *settings);
VORNIK_SDK_EXPORT const char *VSSDKCaptchaSettings_siteKey(const VSSDKCaptchaSettings *settings);
VORNIK_SDK_EXPORT VSSDKPasswordConfig *VSSDKPasswordConfig_initWithLudsComplexity_ludsMinimumCount(
    int32_t ludsComplexity, int32_t ludsMinimumCount);
VORNIK_SDK_EXPORT int32_t VSSDKPasswordConfig_ludsComplexity(const VSSDKPasswordConfig *config);
VORNIK_SDK_EXPORT int32_t VSSDKPasswordConfig_ludsMinimumCount(const VSSDKPasswordConfig *config);

/* ---- Access policy --------------------------------------------------------------------------------- */

/* Plain records. Texts required; arrays may be NULL when their count is 0; every element
 * required. Owned. */
VORNIK_SDK_EXPORT VSSDKRBACPermission *VSSDKRBACPermission_initWithResourceId_actions(const char *resourceId,
                                                                                     const char *const *actions,
                                                                                     size_t actionCount,
                                                                                     VornikError **error);
VORNIK_SDK_EXPORT const char *VSSDKRBACPermission_resourceId(const VSSDKRBACPermission *permission);
VORNIK_SDK_EXPORT size_t VSSDKRBACPermission_actionsCount(const VSSDKRBACPermission *permission);
VORNIK_SDK_EXPORT const char *VSSDKRBACPermission_actionAt(const VSSDKRBACPermission *permission, size_t index);

VORNIK_SDK_EXPORT VSSDKRBACPolicyRole *VSSDKRBACPolicyRole_initWithRoleId_roleDescription_permissions(
    const char *roleId, const char *roleDescription, VSSDKRBACPermission *const *permissions, size_t permissionCount,
    VornikError **error);
VORNIK_SDK_EXPORT const char *VSSDKRBACPolicyRole_roleId(const VSSDKRBACPolicyRole *role);
VORNIK_SDK_EXPORT const char *VSSDKRBACPolicyRole_roleDescription(const VSSDKRBACPolicyRole *role);
VORNIK_SDK_EXPORT size_t VSSDKRBACPolicyRole_permissionsCount(const VSSDKRBACPolicyRole *role);
/* Borrowed. */
VORNIK_SDK_EXPORT VSSDKRBACPermission *VSSDKRBACPolicyRole_permissionAt(const VSSDKRBACPolicyRole *role, size_t index);

VORNIK_SDK_EXPORT VSSDKRBACPolicyResource *VSSDKRBACPolicyResource_initWithResourceId_resourceDescription_actions(
    const char *resourceId, const char *resourceDescription, const char *const *actions, size_t actionCount,
    VornikError **error);
VORNIK_SDK_EXPORT const char *VSSDKRBACPolicyResource_resourceId(const VSSDKRBACPolicyResource *resource);
VORNIK_SDK_EXPORT const char *VSSDKRBACPolicyResource_resourceDescription(const VSSDKRBACPolicyResource *resource);
VORNIK_SDK_EXPORT size_t VSSDKRBACPolicyResource_actionsCount(const VSSDKRBACPolicyResource *resource);
VORNIK_SDK_EXPORT const char *VSSDKRBACPolicyResource_actionAt(const VSSDKRBACPolicyResource *resource, size_t index);

VORNIK_SDK_EXPORT VSSDKRBACPolicy *VSSDKRBACPolicy_initWithRoles_resources(VSSDKRBACPolicyRole *const *roles,
                                                                           size_t roleCount,
                                                                           VSSDKRBACPolicyResource *const *resources,
                                                                           size_t resourceCount, VornikError **error);
/* JSON forms (VSSDKBase.h) of the policy ("roles", "resources"). */
VORNIK_SDK_EXPORT VSSDKRBACPolicy *VSSDKRBACPolicy_initWithJson(const char *json, VornikError **error);
VORNIK_SDK_EXPORT size_t VSSDKRBACPolicy_rolesCount(const VSSDKRBACPolicy *policy);
VORNIK_SDK_EXPORT VSSDKRBACPolicyRole *VSSDKRBACPolicy_roleAt(const VSSDKRBACPolicy *policy, size_t index);
VORNIK_SDK_EXPORT size_t VSSDKRBACPolicy_resourcesCount(const VSSDKRBACPolicy *policy);
VORNIK_SDK_EXPORT VSSDKRBACPolicyResource *VSSDKRBACPolicy_resourceAt(const VSSDKRBACPolicy *policy, size_t index);
/* Role id to role, in order of first appearance (a later role with the same id wins): the role
 * for `roleId` (borrowed), or NULL. */
VORNIK_SDK_EXPORT VSSDKRBACPolicyRole *VSSDKRBACPolicy_rolesByID(const VSSDKRBACPolicy *policy, const char *roleId);
/* True when a role of `memberRoles` grants `action` (or "*") on `resourceId`. False for NULL. */
VORNIK_SDK_EXPORT bool VSSDKRBACPolicy_callerIsAuthorizedMemberRoles_resourceId_action(const VSSDKRBACPolicy *policy,
                                                                                      const char *const *memberRoles,
                                                                                      size_t memberRoleCount,
                                                                                      const char *resourceId,
                                                                                      const char *action);
/* Every listed resource and action with its answer, as a JSON object of objects of booleans in
 * the policy's order (owned text); NULL for NULL arguments. */
VORNIK_SDK_EXPORT char *VSSDKRBACPolicy_allPermissionsForCallerMemberRoles(const VSSDKRBACPolicy *policy,
                                                                          const char *const *memberRoles,
                                                                          size_t memberRoleCount);

/* ---- DFP errors ------------------------------------------------------------------------------------ */

/* A member of the error family without fields; nothing raises it. Owned. */
VORNIK_SDK_EXPORT VSSDKDFPNotConfiguredError *VSSDKDFPNotConfiguredError_init(void);

/* ---- JSON forms of the settings' parts ------------------------------------------------------------ */

/* Each record's JSON forms (VSSDKBase.h). */
VORNIK_SDK_EXPORT char *VSSDKCaptchaSettings_encodeToJson(const VSSDKCaptchaSettings *settings);
VORNIK_SDK_EXPORT VSSDKCaptchaSettings *VSSDKCaptchaSettings_initWithJson(const char *json, VornikError **error);
VORNIK_SDK_EXPORT char *VSSDKPasswordConfig_encodeToJson(const VSSDKPasswordConfig *config);
VORNIK_SDK_EXPORT VSSDKPasswordConfig *VSSDKPasswordConfig_initWithJson(const char *json, VornikError **error);
VORNIK_SDK_EXPORT char *VSSDKRBACPermission_encodeToJson(const VSSDKRBACPermission *permission);
VORNIK_SDK_EXPORT VSSDKRBACPermission *VSSDKRBACPermission_initWithJson(const char *json, VornikError **error);
VORNIK_SDK_EXPORT char *VSSDKRBACPolicyRole_encodeToJson(const VSSDKRBACPolicyRole *role);
VORNIK_SDK_EXPORT VSSDKRBACPolicyRole *VSSDKRBACPolicyRole_initWithJson(const char *json, VornikError **error);
VORNIK_SDK_EXPORT char *VSSDKRBACPolicyResource_encodeToJson(const VSSDKRBACPolicyResource *resource);
VORNIK_SDK_EXPORT VSSDKRBACPolicyResource *VSSDKRBACPolicyResource_initWithJson(const char *json, VornikError **error);
VORNIK_SDK_EXPORT char *VSSDKRBACPolicy_encodeToJson(const VSSDKRBACPolicy *policy);
/* A vertical's JSON form is its name as a JSON string ("\"B2B\""). The encoder answers NULL for a
 * value out of range; the decoder fails for anything but a string naming an entry. */
VORNIK_SDK_EXPORT char *VSSDKVertical_encodeToJson(VSSDKVertical value);
VORNIK_SDK_EXPORT bool VSSDKVertical_initWithJson(const char *json, VSSDKVertical *value, VornikError **error);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_SHARED_EXPORT_VSSDKBOOTSTRAP_H */
