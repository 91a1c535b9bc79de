/*
 * Implements the C entry points for the bootstrap response record and its parts: captcha settings,
 * password configuration, and the RBAC permission, role, resource and policy records, plus the
 * Vertical name and JSON forms. Initializers turn C arguments (texts, counted arrays of texts or
 * handles, nullable pointers and enum values) into C++ values through the helpers in the anonymous
 * namespace, then wrap the record in a handle type from Handles.h. They run inside guarded, which
 * receives the caller's error out-parameter, while readers run inside quietly. A reader answers
 * either a value of the record or a child handle that the wrapping handle built once at
 * construction, so that pointer lives as long as its parent. The init and doCopy forms of the
 * bootstrap response share one converter and differ only in the build callable they pass it.
 */
#include "vornik/shared/export/VSSDKBootstrap.h"

#include "vornik/shared/common/dfp/DFPPAInterceptor.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/export/Handles.h"

using namespace vornik::sdk;
using namespace vornik::sdk::capi;

namespace {

// A NULL array is accepted only with a count of 0 and then gives an empty vector. A NULL array
// with a nonzero count fails with the argument's name, and so does a NULL element, through
// requireText.
std::vector<std::string> textsOf(const char* const* texts, std::size_t count, const char* argument) {
  if (texts == nullptr && count != 0) failNullArgument(argument);
  std::vector<std::string> result;
  result.reserve(count);
  // Each element is copied into a std::string, so the caller's array and texts need not outlive
  // the call.
  for (std::size_t i = 0; i < count; ++i) result.push_back(requireText(texts[i], argument));
  return result;
}

// Collects each handle's value, so the new record shares the element records that the handles
// hold. requireHandles checks the array and its elements before any value is read.
template <class V, class H>
std::vector<V> valuesOf(H* const* handles, std::size_t count, const char* argument) {
  std::vector<V> result;
  result.reserve(count);
  for (const auto* handle : requireHandles(handles, count, argument)) result.push_back(handle->value);
  return result;
}

// An index at or past the end answers NULL rather than failing. For example, with two texts, index
// 2 gives NULL.
const char* textAt(const std::vector<std::string>& texts, std::size_t index) {
  return index < texts.size() ? texts[index].c_str() : nullptr;
}

// The range check comes before the cast, so a C value outside the enumeration throws instead of
// becoming a data::Vertical with no name.
data::Vertical verticalOf(VSSDKVertical value) {
  if (!isEnumValue(value, VSSDKVertical_count)) {
    throw vornik::platform::InvalidArgumentException(std::string("Unknown Vertical"));
  }
  return static_cast<data::Vertical>(value);
}

// The seventeen values of the C form as the record's arguments, handed to `build` (the record's
// constructor or its copy).
template <class Build>
VSSDKBootstrapResponse* bootstrapResponseFrom(Build build, int32_t statusCode, const char* requestId, bool disableSDKWatermark, const char* cnameDomain,
    const char* const* emailDomains, size_t emailDomainCount, VSSDKCaptchaSettings* captchaSettings,
    bool pkceRequiredForEmailMagicLinks, bool pkceRequiredForPasswordResets, bool pkceRequiredForOAuth,
    bool pkceRequiredForSso, const char* slugPattern, bool createOrganizationEnabled, bool dfpProtectedAuthEnabled,
    const VSSDKDFPProtectedAuthMode* dfpProtectedAuthMode, VSSDKPasswordConfig* passwordConfig,
    VSSDKRBACPolicy* rbacPolicy, VSSDKVertical vertical) {
  // Stays empty when the pointer is NULL, so NULL means the mode is absent. A non-NULL pointer
  // must name a known mode or the call throws.
  std::optional<data::DFPProtectedAuthMode> mode;
  if (dfpProtectedAuthMode != nullptr) {
    if (!isEnumValue(*dfpProtectedAuthMode, VSSDKDFPProtectedAuthMode_count)) {
      throw vornik::platform::InvalidArgumentException(std::string("Unknown DFPProtectedAuthMode"));
    }
    mode = static_cast<data::DFPProtectedAuthMode>(*dfpProtectedAuthMode);
  }
  // The arguments must follow the order of the record's constructor and its copy. C++ evaluates
  // function arguments in an unspecified order, so when several arguments are invalid, which
  // failure is reported is unspecified. captchaSettings is required; a NULL passwordConfig or
  // rbacPolicy becomes an empty shared_ptr.
  return new VSSDKBootstrapResponse(build(
      statusCode, requireText(requestId, "requestId"), disableSDKWatermark, optionalText(cnameDomain),
      textsOf(emailDomains, emailDomainCount, "emailDomains"), requireHandle(captchaSettings, "captchaSettings")->value,
      pkceRequiredForEmailMagicLinks, pkceRequiredForPasswordResets, pkceRequiredForOAuth, pkceRequiredForSso,
      optionalText(slugPattern), createOrganizationEnabled, dfpProtectedAuthEnabled, mode,
      passwordConfig == nullptr ? nullptr : requireHandle(passwordConfig, "passwordConfig")->value,
      rbacPolicy == nullptr ? nullptr : requireHandle(rbacPolicy, "rbacPolicy")->value,
      verticalOf(vertical)));
}

}  // namespace

extern "C" {

// An out-of-range value answers NULL. Otherwise the value indexes the trait's name table, and the
// answer points into that table rather than into a newly copied text.
const char* VSSDKVertical_name(VSSDKVertical value) {
  return quietly([&]() -> const char* {
    if (!isEnumValue(value, VSSDKVertical_count)) return nullptr;
    return data::EnumTraits<data::Vertical>::names[static_cast<std::size_t>(value)].data();
  });
}

// Builds a new record through the BootstrapResponse constructor, with every field taken from the
// arguments.
VSSDKBootstrapResponse*
VSSDKBootstrapResponse_initWithStatusCode_requestId_disableSDKWatermark_cnameDomain_emailDomains_captchaSettings_pkceRequiredForEmailMagicLinks_pkceRequiredForPasswordResets_pkceRequiredForOAuth_pkceRequiredForSso_slugPattern_createOrganizationEnabled_dfpProtectedAuthEnabled_dfpProtectedAuthMode_passwordConfig_rbacPolicy_vertical(
    int32_t statusCode, const char* requestId, bool disableSDKWatermark, const char* cnameDomain,
    const char* const* emailDomains, size_t emailDomainCount, VSSDKCaptchaSettings* captchaSettings,
    bool pkceRequiredForEmailMagicLinks, bool pkceRequiredForPasswordResets, bool pkceRequiredForOAuth,
    bool pkceRequiredForSso, const char* slugPattern, bool createOrganizationEnabled, bool dfpProtectedAuthEnabled,
    const VSSDKDFPProtectedAuthMode* dfpProtectedAuthMode, VSSDKPasswordConfig* passwordConfig,
    VSSDKRBACPolicy* rbacPolicy, VSSDKVertical vertical, VornikError** error) {
  return guarded(error, [&] {
    return bootstrapResponseFrom([](auto&&... values) { return data::BootstrapResponse(std::move(values)...); },
                                 statusCode, requestId, disableSDKWatermark, cnameDomain, emailDomains, emailDomainCount, captchaSettings,
        pkceRequiredForEmailMagicLinks, pkceRequiredForPasswordResets, pkceRequiredForOAuth, pkceRequiredForSso,
        slugPattern, createOrganizationEnabled, dfpProtectedAuthEnabled, dfpProtectedAuthMode, passwordConfig,
        rbacPolicy, vertical);
  });
}

// The existing record is read only to call copy on it; each field still comes from the arguments.
// A NULL response fails the call before any argument is converted.
VSSDKBootstrapResponse*
VSSDKBootstrapResponse_doCopyStatusCode_requestId_disableSDKWatermark_cnameDomain_emailDomains_captchaSettings_pkceRequiredForEmailMagicLinks_pkceRequiredForPasswordResets_pkceRequiredForOAuth_pkceRequiredForSso_slugPattern_createOrganizationEnabled_dfpProtectedAuthEnabled_dfpProtectedAuthMode_passwordConfig_rbacPolicy_vertical(
    const VSSDKBootstrapResponse* response, int32_t statusCode, const char* requestId, bool disableSDKWatermark, const char* cnameDomain,
    const char* const* emailDomains, size_t emailDomainCount, VSSDKCaptchaSettings* captchaSettings,
    bool pkceRequiredForEmailMagicLinks, bool pkceRequiredForPasswordResets, bool pkceRequiredForOAuth,
    bool pkceRequiredForSso, const char* slugPattern, bool createOrganizationEnabled, bool dfpProtectedAuthEnabled,
    const VSSDKDFPProtectedAuthMode* dfpProtectedAuthMode, VSSDKPasswordConfig* passwordConfig,
    VSSDKRBACPolicy* rbacPolicy, VSSDKVertical vertical, VornikError** error) {
  return guarded(error, [&] {
    const data::BootstrapResponse& base = requireHandle(response, "response")->value;
    // Capturing base by reference is enough here, because the callable runs inside this call while
    // the handle holding base is alive.
    return bootstrapResponseFrom([&base](auto&&... values) { return base.copy(std::move(values)...); },
                                 statusCode, requestId, disableSDKWatermark, cnameDomain, emailDomains, emailDomainCount, captchaSettings,
        pkceRequiredForEmailMagicLinks, pkceRequiredForPasswordResets, pkceRequiredForOAuth, pkceRequiredForSso,
        slugPattern, createOrganizationEnabled, dfpProtectedAuthEnabled, dfpProtectedAuthMode, passwordConfig,
        rbacPolicy, vertical);
  });
}

// Decodes with the httpClient JSON settings, not the defaults that VSSDKRBACPolicy_initWithJson
// uses. The handle's constructor then builds the handles of the optional parts.
VSSDKBootstrapResponse* VSSDKBootstrapResponse_initWithJson(const char* json, VornikError** error) {
  return guarded(error, [&] {
    return new VSSDKBootstrapResponse(serialization::Json::httpClient().decodeFromString(
        data::BootstrapResponse::serializer(), requireText(json, "json")));
  });
}

bool VSSDKBootstrapResponse_disableSDKWatermark(const VSSDKBootstrapResponse* r) {
  return quietly([&] { return requireHandle(r, "r")->value.disableSDKWatermark(); });
}
// optionalTextOf answers NULL when the domain is absent.
const char* VSSDKBootstrapResponse_cnameDomain(const VSSDKBootstrapResponse* r) {
  return quietly([&] { return optionalTextOf(requireHandle(r, "r")->value.cnameDomain()); });
}
size_t VSSDKBootstrapResponse_emailDomainsCount(const VSSDKBootstrapResponse* r) {
  return quietly([&] { return requireHandle(r, "r")->value.emailDomains().size(); });
}
// The index is checked against the list, so any index at or past emailDomainsCount answers NULL.
const char* VSSDKBootstrapResponse_emailDomainAt(const VSSDKBootstrapResponse* r, size_t index) {
  return quietly([&] { return textAt(requireHandle(r, "r")->value.emailDomains(), index); });
}
// Answers the handle built when the record was wrapped, which is NULL when the record has no
// captcha settings.
VSSDKCaptchaSettings* VSSDKBootstrapResponse_captchaSettings(const VSSDKBootstrapResponse* r) {
  return quietly([&] { return requireHandle(r, "r")->captchaSettings.get(); });
}
bool VSSDKBootstrapResponse_pkceRequiredForEmailMagicLinks(const VSSDKBootstrapResponse* r) {
  return quietly([&] { return requireHandle(r, "r")->value.pkceRequiredForEmailMagicLinks(); });
}
bool VSSDKBootstrapResponse_pkceRequiredForPasswordResets(const VSSDKBootstrapResponse* r) {
  return quietly([&] { return requireHandle(r, "r")->value.pkceRequiredForPasswordResets(); });
}
bool VSSDKBootstrapResponse_pkceRequiredForOAuth(const VSSDKBootstrapResponse* r) {
  return quietly([&] { return requireHandle(r, "r")->value.pkceRequiredForOAuth(); });
}
bool VSSDKBootstrapResponse_pkceRequiredForSso(const VSSDKBootstrapResponse* r) {
  return quietly([&] { return requireHandle(r, "r")->value.pkceRequiredForSso(); });
}
const char* VSSDKBootstrapResponse_slugPattern(const VSSDKBootstrapResponse* r) {
  return quietly([&] { return optionalTextOf(requireHandle(r, "r")->value.slugPattern()); });
}
bool VSSDKBootstrapResponse_createOrganizationEnabled(const VSSDKBootstrapResponse* r) {
  return quietly([&] { return requireHandle(r, "r")->value.createOrganizationEnabled(); });
}
// Answers through the out-parameter. The answer is false, and *mode is left untouched, when r or
// mode is NULL or when the record has no mode.
bool VSSDKBootstrapResponse_dfpProtectedAuthMode(const VSSDKBootstrapResponse* r, VSSDKDFPProtectedAuthMode* mode) {
  return quietly([&]() -> bool {
    if (r == nullptr || mode == nullptr) return false;
    const auto authMode = requireHandle(r, "r")->value.dfpProtectedAuthMode();
    if (!authMode) return false;
    *mode = static_cast<VSSDKDFPProtectedAuthMode>(*authMode);
    return true;
  });
}
// Borrowed from the handle built at construction. It is NULL when the record has no password
// configuration.
VSSDKPasswordConfig* VSSDKBootstrapResponse_passwordConfig(const VSSDKBootstrapResponse* r) {
  return quietly([&] { return requireHandle(r, "r")->passwordConfig.get(); });
}
VSSDKRBACPolicy* VSSDKBootstrapResponse_rbacPolicy(const VSSDKBootstrapResponse* r) {
  return quietly([&] { return requireHandle(r, "r")->rbacPolicy.get(); });
}
// A NULL record answers VSSDKVerticalCONSUMER, so NULL cannot be told apart from a real consumer
// value by this reader alone.
VSSDKVertical VSSDKBootstrapResponse_vertical(const VSSDKBootstrapResponse* r) {
  return quietly([&] {
    return r == nullptr ? VSSDKVerticalCONSUMER : static_cast<VSSDKVertical>(requireHandle(r, "r")->value.vertical());
  });
}
// The NULL cases are settled before quietly runs. Two NULLs are equal and one NULL is unequal;
// otherwise the records are compared by value, not by handle identity.
bool VSSDKBootstrapResponse_isEqual(const VSSDKBootstrapResponse* a, const VSSDKBootstrapResponse* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return quietly([&] { return requireHandle(a, "a")->value == requireHandle(b, "b")->value; });
}
int32_t VSSDKBootstrapResponse_hash(const VSSDKBootstrapResponse* r) {
  return quietly([&] { return requireHandle(r, "r")->value.hash(); });
}

// siteKey is required, and a NULL siteKey fails through the error out-parameter.
VSSDKCaptchaSettings* VSSDKCaptchaSettings_initWithEnabled_siteKey(bool enabled, const char* siteKey,
                                                                   VornikError** error) {
  return guarded(error, [&] {
    return make<VSSDKCaptchaSettings>(
        std::make_shared<const data::CaptchaSettings>(enabled, requireText(siteKey, "siteKey")));
  });
}
bool VSSDKCaptchaSettings_enabled(const VSSDKCaptchaSettings* s) {
  return quietly([&] { return requireHandle(s, "s")->value->enabled(); });
}
const char* VSSDKCaptchaSettings_siteKey(const VSSDKCaptchaSettings* s) {
  return quietly([&] { return requireHandle(s, "s")->value->siteKey().c_str(); });
}

// Unlike the other initializers, it has no error out-parameter and runs under quietly instead of
// guarded.
VSSDKPasswordConfig* VSSDKPasswordConfig_initWithLudsComplexity_ludsMinimumCount(int32_t ludsComplexity,
                                                                                 int32_t ludsMinimumCount) {
  return quietly([&] {
    return make<VSSDKPasswordConfig>(std::make_shared<const data::PasswordConfig>(ludsComplexity, ludsMinimumCount));
  });
}
int32_t VSSDKPasswordConfig_ludsComplexity(const VSSDKPasswordConfig* c) {
  return quietly([&] { return requireHandle(c, "c")->value->ludsComplexity(); });
}
int32_t VSSDKPasswordConfig_ludsMinimumCount(const VSSDKPasswordConfig* c) {
  return quietly([&] { return requireHandle(c, "c")->value->ludsMinimumCount(); });
}

// actions may be NULL only when actionCount is 0, which gives a permission with no actions.
VSSDKRBACPermission* VSSDKRBACPermission_initWithResourceId_actions(const char* resourceId, const char* const* actions,
                                                                   size_t actionCount, VornikError** error) {
  return guarded(error, [&] {
    return make<VSSDKRBACPermission>(std::make_shared<const data::RBACPermission>(
        requireText(resourceId, "resourceId"), textsOf(actions, actionCount, "actions")));
  });
}
const char* VSSDKRBACPermission_resourceId(const VSSDKRBACPermission* p) {
  return quietly([&] { return requireHandle(p, "p")->value->resourceId().c_str(); });
}
size_t VSSDKRBACPermission_actionsCount(const VSSDKRBACPermission* p) {
  return quietly([&] { return requireHandle(p, "p")->value->actions().size(); });
}
const char* VSSDKRBACPermission_actionAt(const VSSDKRBACPermission* p, size_t index) {
  return quietly([&] { return textAt(requireHandle(p, "p")->value->actions(), index); });
}

// The role record shares the given permission records, but the role handle then makes its own
// permission handles. As a result, permissionAt answers handles other than the ones passed in
// here.
VSSDKRBACPolicyRole* VSSDKRBACPolicyRole_initWithRoleId_roleDescription_permissions(
    const char* roleId, const char* roleDescription, VSSDKRBACPermission* const* permissions, size_t permissionCount,
    VornikError** error) {
  return guarded(error, [&] {
    return new VSSDKRBACPolicyRole(std::make_shared<const data::RBACPolicyRole>(
        requireText(roleId, "roleId"), requireText(roleDescription, "roleDescription"),
        valuesOf<std::shared_ptr<const data::RBACPermission>>(permissions, permissionCount, "permissions")));
  });
}
const char* VSSDKRBACPolicyRole_roleId(const VSSDKRBACPolicyRole* r) {
  return quietly([&] { return requireHandle(r, "r")->value->roleId().c_str(); });
}
const char* VSSDKRBACPolicyRole_roleDescription(const VSSDKRBACPolicyRole* r) {
  return quietly([&] { return requireHandle(r, "r")->value->roleDescription().c_str(); });
}
size_t VSSDKRBACPolicyRole_permissionsCount(const VSSDKRBACPolicyRole* r) {
  return quietly([&] { return requireHandle(r, "r")->permissions.size(); });
}
// handleOrNull is used instead of requireHandle, so a NULL role and an out-of-range index both
// answer NULL.
VSSDKRBACPermission* VSSDKRBACPolicyRole_permissionAt(const VSSDKRBACPolicyRole* r, size_t index) {
  return quietly([&] {
    const auto* record = handleOrNull(r);
    return record == nullptr || index >= record->permissions.size() ? nullptr : record->permissions[index].get();
  });
}

VSSDKRBACPolicyResource* VSSDKRBACPolicyResource_initWithResourceId_resourceDescription_actions(
    const char* resourceId, const char* resourceDescription, const char* const* actions, size_t actionCount,
    VornikError** error) {
  return guarded(error, [&] {
    return make<VSSDKRBACPolicyResource>(std::make_shared<const data::RBACPolicyResource>(
        requireText(resourceId, "resourceId"), requireText(resourceDescription, "resourceDescription"),
        textsOf(actions, actionCount, "actions")));
  });
}
const char* VSSDKRBACPolicyResource_resourceId(const VSSDKRBACPolicyResource* r) {
  return quietly([&] { return requireHandle(r, "r")->value->resourceId().c_str(); });
}
const char* VSSDKRBACPolicyResource_resourceDescription(const VSSDKRBACPolicyResource* r) {
  return quietly([&] { return requireHandle(r, "r")->value->resourceDescription().c_str(); });
}
size_t VSSDKRBACPolicyResource_actionsCount(const VSSDKRBACPolicyResource* r) {
  return quietly([&] { return requireHandle(r, "r")->value->actions().size(); });
}
const char* VSSDKRBACPolicyResource_actionAt(const VSSDKRBACPolicyResource* r, size_t index) {
  return quietly([&] { return textAt(requireHandle(r, "r")->value->actions(), index); });
}

// Roles and resources are taken as shared records. The new policy handle builds fresh handles for
// every role, resource and role permission.
VSSDKRBACPolicy* VSSDKRBACPolicy_initWithRoles_resources(VSSDKRBACPolicyRole* const* roles, size_t roleCount,
                                                         VSSDKRBACPolicyResource* const* resources,
                                                         size_t resourceCount, VornikError** error) {
  return guarded(error, [&] {
    return new VSSDKRBACPolicy(std::make_shared<const data::RBACPolicy>(
        valuesOf<std::shared_ptr<const data::RBACPolicyRole>>(roles, roleCount, "roles"),
        valuesOf<std::shared_ptr<const data::RBACPolicyResource>>(resources, resourceCount, "resources")));
  });
}
// Decodes with the default JSON settings, then wraps the result, building all of its child
// handles.
VSSDKRBACPolicy* VSSDKRBACPolicy_initWithJson(const char* json, VornikError** error) {
  return guarded(error, [&] {
    return new VSSDKRBACPolicy(
        serialization::Json::defaults().decodeFromString(data::RBACPolicy::serializer(), requireText(json, "json")));
  });
}
size_t VSSDKRBACPolicy_rolesCount(const VSSDKRBACPolicy* p) {
  return quietly([&] { return requireHandle(p, "p")->roles.size(); });
}
VSSDKRBACPolicyRole* VSSDKRBACPolicy_roleAt(const VSSDKRBACPolicy* p, size_t index) {
  return quietly([&] {
    const auto* policy = handleOrNull(p);
    return policy == nullptr || index >= policy->roles.size() ? nullptr : policy->roles[index].get();
  });
}
size_t VSSDKRBACPolicy_resourcesCount(const VSSDKRBACPolicy* p) {
  return quietly([&] { return requireHandle(p, "p")->resources.size(); });
}
VSSDKRBACPolicyResource* VSSDKRBACPolicy_resourceAt(const VSSDKRBACPolicy* p, size_t index) {
  return quietly([&] {
    const auto* policy = handleOrNull(p);
    return policy == nullptr || index >= policy->resources.size() ? nullptr : policy->resources[index].get();
  });
}
// A NULL policy or a NULL id answers NULL before quietly is entered.
VSSDKRBACPolicyRole* VSSDKRBACPolicy_rolesByID(const VSSDKRBACPolicy* p, const char* roleId) {
  if (p == nullptr || roleId == nullptr) return nullptr;
  return quietly([&]() -> VSSDKRBACPolicyRole* {
    // The later of two roles with one id wins, as in the C++ map.
    const auto& roles = requireHandle(p, "p")->roles;
    for (auto role = roles.rbegin(); role != roles.rend(); ++role) {
      // Compares the std::string id with the C text by content, not by pointer.
      if ((*role)->value->roleId() == roleId) return role->get();
    }
    return nullptr;
  });
}
// A NULL policy, resourceId or action answers false. memberRoles may be NULL with a count of 0,
// meaning the caller has no roles.
bool VSSDKRBACPolicy_callerIsAuthorizedMemberRoles_resourceId_action(const VSSDKRBACPolicy* p,
                                                                    const char* const* memberRoles,
                                                                    size_t memberRoleCount, const char* resourceId,
                                                                    const char* action) {
  return quietly([&] {
    if (p == nullptr || resourceId == nullptr || action == nullptr) return false;
    return requireHandle(p, "p")->value->callerIsAuthorized(textsOf(memberRoles, memberRoleCount, "memberRoles"), resourceId, action);
  });
}
// Answers an owned JSON text with one object per resource that maps each action to its allowed
// value. For example, resource r with actions a and b gives {"r":{"a":…,"b":…}}. A NULL policy
// answers NULL.
char* VSSDKRBACPolicy_allPermissionsForCallerMemberRoles(const VSSDKRBACPolicy* p, const char* const* memberRoles,
                                                        size_t memberRoleCount) {
  return quietly([&]() -> char* {
    if (p == nullptr) return nullptr;
    // The table starts as an object, so a caller with no permissions gets an empty object rather
    // than NULL.
    serialization::JsonElement table = serialization::JsonElement::object();
    for (const auto& [resource, actions] : requireHandle(p, "p")->value->allPermissionsForCaller(
             textsOf(memberRoles, memberRoleCount, "memberRoles"))) {
      serialization::JsonElement answers = serialization::JsonElement::object();
      for (const auto& [action, allowed] : actions) answers[action] = allowed;
      table[resource] = std::move(answers);
    }
    return copyText(table.dump());
  });
}

// Answers a new failure object of the DFPNotConfiguredError type. It takes no arguments, so there
// is nothing to check.
VSSDKDFPNotConfiguredError* VSSDKDFPNotConfiguredError_init(void) {
  return quietly([] { return newFailure<dfp::DFPNotConfiguredError>(); });
}

// The JSON forms of the settings' parts: every record handle holds a shared_ptr of its record.
VSSDK_DEFINE_JSON_FORMS(VSSDKCaptchaSettings, data::CaptchaSettings)
VSSDK_DEFINE_JSON_FORMS(VSSDKPasswordConfig, data::PasswordConfig)
VSSDK_DEFINE_JSON_FORMS(VSSDKRBACPermission, data::RBACPermission)
VSSDK_DEFINE_JSON_FORMS(VSSDKRBACPolicyRole, data::RBACPolicyRole)
VSSDK_DEFINE_JSON_FORMS(VSSDKRBACPolicyResource, data::RBACPolicyResource)

char* VSSDKRBACPolicy_encodeToJson(const VSSDKRBACPolicy* policy) {
  // A NULL policy answers NULL. Otherwise the policy record is encoded with the default JSON
  // settings and copied into an owned text.
  return quietly([&]() -> char* {
    return policy == nullptr
               ? nullptr
               : copyText(serialization::Json::defaults().encodeToString(data::RBACPolicy::serializer(), requireHandle(policy, "policy")->value));
  });
}

// The enumeration's JSON forms take and give the Vertical value itself, not a handle.
VSSDK_DEFINE_ENUM_JSON_FORMS(VSSDKVertical, data::Vertical)

}  // extern "C"
