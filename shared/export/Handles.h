// The C handle types of the shared library's C interface, as C++ structs. Internal.
#pragma once

#include <memory>
#include <string>

#include "vornik/shared/common/data/BootstrapResponse.h"
#include "vornik/shared/common/data/CaptchaSettings.h"
#include "vornik/shared/common/data/DeviceInfo.h"
#include "vornik/shared/common/data/EndpointOptions.h"
#include "vornik/shared/common/data/Ed25519KeyPair.h"
#include "vornik/shared/common/data/GoogleCredentialConfiguration.h"
#include "vornik/shared/common/data/PKCECodePair.h"
#include "vornik/shared/common/data/PasswordConfig.h"
#include "vornik/shared/common/data/PublicTokenInfo.h"
#include "vornik/shared/common/data/RBACPolicy.h"
#include "vornik/shared/common/data/VornikClientConfiguration.h"
#include "vornik/shared/common/data/VornikClientConfigurationInternal.h"
#include "vornik/shared/common/data/VornikDispatchers.h"
#include "vornik/shared/common/serialization/Serializer.h"
#include "vornik/shared/common/utils/JsonSerDeHelper.h"
#include "vornik/shared/export/CApi.h"
#include "vornik/shared/export/VSSDKBootstrap.h"
#include "vornik/shared/export/VSSDKData.h"

namespace vornik::sdk::persistence {
// Forward declarations are enough here, because these types appear only as shared_ptr element
// types, and a shared_ptr member may name an incomplete type.
class VornikPlatformPersistenceClient;
}  // namespace vornik::sdk::persistence

namespace vornik::sdk::encryption {
class VornikEncryptionClient;
}  // namespace vornik::sdk::encryption

namespace vornik::sdk::passkeys {
class IPasskeyProvider;
}  // namespace vornik::sdk::passkeys

namespace vornik::sdk::biometrics {
class IBiometricsProvider;
}  // namespace vornik::sdk::biometrics

namespace vornik::sdk::oauth {
class IOAuthProvider;
}  // namespace vornik::sdk::oauth

namespace vornik::sdk::pkce {
class PKCEClient;
}  // namespace vornik::sdk::pkce

namespace vornik::sdk::dfp {
class DFPProvider;
class CAPTCHAProvider;
}  // namespace vornik::sdk::dfp

// Record handles hold a shared_ptr to a const record, so a handle and any record built from it can
// share one immutable value.
VSSDK_DEFINE_HANDLE(VSSDKEndpointOptions, std::shared_ptr<const vornik::sdk::data::EndpointOptions>);
VSSDK_DEFINE_HANDLE(VSSDKVornikClientConfiguration, std::shared_ptr<const vornik::sdk::data::VornikClientConfiguration>);
VSSDK_DEFINE_HANDLE(VSSDKPublicTokenInfo, std::shared_ptr<const vornik::sdk::data::PublicTokenInfo>);
VSSDK_DEFINE_HANDLE(VSSDKDeviceInfo, std::shared_ptr<const vornik::sdk::data::DeviceInfo>);
// The dispatcher and the serializer helper are held by value, unlike the shared records around
// them.
VSSDK_DEFINE_HANDLE(VSSDKDispatcher, vornik::platform::dispatch::Dispatcher);
VSSDK_DEFINE_HANDLE(VSSDKJsonSerDeHelper, vornik::sdk::utils::JsonSerDeHelper);

// The dispatchers record keeps handles of its two dispatchers, so that its readers answer borrowed
// handles.
struct VSSDKVornikDispatchers final : vornik::sdk::capi::Object {
  // Both dispatcher handles read this->value, not the parameter, because the parameter has already
  // been moved from. Members are initialized in declaration order, and value is declared first.
  explicit VSSDKVornikDispatchers(std::shared_ptr<const vornik::sdk::data::VornikDispatchers> value)
      : Object("VSSDKVornikDispatchers"),
        value(std::move(value)),
        ioDispatcher(vornik::sdk::capi::Ref<VSSDKDispatcher>::adopt(new VSSDKDispatcher(this->value->ioDispatcher()))),
        mainDispatcher(
            vornik::sdk::capi::Ref<VSSDKDispatcher>::adopt(new VSSDKDispatcher(this->value->mainDispatcher()))) {}
  // This must stay declared before ioDispatcher and mainDispatcher, whose initializers read it.
  const std::shared_ptr<const vornik::sdk::data::VornikDispatchers> value;
  // Each dispatcher handle is made once at construction, so every read answers the same handle,
  // which lives as long as this record.
  const vornik::sdk::capi::Ref<VSSDKDispatcher> ioDispatcher;
  const vornik::sdk::capi::Ref<VSSDKDispatcher> mainDispatcher;
};
// The data response is kept as a JsonElement value rather than as a shared record.
VSSDK_DEFINE_HANDLE(VSSDKVornikDataResponse, vornik::sdk::serialization::JsonElement);
// The code pair is held by value, not through a shared_ptr.
VSSDK_DEFINE_HANDLE(VSSDKPKCECodePair, vornik::sdk::data::PKCECodePair);
VSSDK_DEFINE_HANDLE(VSSDKEd25519KeyPair, std::shared_ptr<const vornik::sdk::data::Ed25519KeyPair>);
VSSDK_DEFINE_HANDLE(VSSDKGoogleCredentialConfiguration,
                    std::shared_ptr<const vornik::sdk::data::GoogleCredentialConfiguration>);
// Provider and client handles hold a shared_ptr to non-const objects, unlike the record handles,
// so calls through them may use non-const members.
VSSDK_DEFINE_HANDLE(VSSDKDFPProvider, std::shared_ptr<vornik::sdk::dfp::DFPProvider>);
VSSDK_DEFINE_HANDLE(VSSDKCAPTCHAProvider, std::shared_ptr<vornik::sdk::dfp::CAPTCHAProvider>);
VSSDK_DEFINE_HANDLE(VSSDKIPasskeyProvider, std::shared_ptr<vornik::sdk::passkeys::IPasskeyProvider>);
VSSDK_DEFINE_HANDLE(VSSDKIBiometricsProvider, std::shared_ptr<vornik::sdk::biometrics::IBiometricsProvider>);
VSSDK_DEFINE_HANDLE(VSSDKIOAuthProvider, std::shared_ptr<vornik::sdk::oauth::IOAuthProvider>);
VSSDK_DEFINE_HANDLE(VSSDKPKCEClient, std::shared_ptr<vornik::sdk::pkce::PKCEClient>);
VSSDK_DEFINE_HANDLE(VSSDKVornikEncryptionClient, std::shared_ptr<vornik::sdk::encryption::VornikEncryptionClient>);
VSSDK_DEFINE_HANDLE(VSSDKVornikPlatformPersistenceClient,
                    std::shared_ptr<vornik::sdk::persistence::VornikPlatformPersistenceClient>);

// The internal configuration keeps the handles of what it was built from, so that its readers
// answer borrowed handles.
struct VSSDKVornikClientConfigurationInternal final : vornik::sdk::capi::Object {
  // Only value is set here. The nine Ref members start default-constructed and, since they are not
  // const, can be assigned after construction.
  explicit VSSDKVornikClientConfigurationInternal(
      std::shared_ptr<const vornik::sdk::data::VornikClientConfigurationInternal> value)
      : Object("VSSDKVornikClientConfigurationInternal"), value(std::move(value)) {}
  // const, so the wrapped configuration cannot be replaced once the handle exists.
  const std::shared_ptr<const vornik::sdk::data::VornikClientConfigurationInternal> value;
  // Empty until assigned.
  vornik::sdk::capi::Ref<VSSDKEndpointOptions> endpointOptions;
  vornik::sdk::capi::Ref<VSSDKPublicTokenInfo> tokenInfo;
  vornik::sdk::capi::Ref<VSSDKDFPProvider> dfpProvider;
  vornik::sdk::capi::Ref<VSSDKCAPTCHAProvider> captchaProvider;
  vornik::sdk::capi::Ref<VSSDKVornikPlatformPersistenceClient> platformPersistenceClient;
  vornik::sdk::capi::Ref<VSSDKVornikEncryptionClient> encryptionClient;
  vornik::sdk::capi::Ref<VSSDKIPasskeyProvider> passkeyProvider;
  vornik::sdk::capi::Ref<VSSDKIBiometricsProvider> biometricsProvider;
  vornik::sdk::capi::Ref<VSSDKIOAuthProvider> oAuthProvider;
};

VSSDK_DEFINE_HANDLE(VSSDKCaptchaSettings, std::shared_ptr<const vornik::sdk::data::CaptchaSettings>);
VSSDK_DEFINE_HANDLE(VSSDKPasswordConfig, std::shared_ptr<const vornik::sdk::data::PasswordConfig>);
VSSDK_DEFINE_HANDLE(VSSDKRBACPermission, std::shared_ptr<const vornik::sdk::data::RBACPermission>);
VSSDK_DEFINE_HANDLE(VSSDKRBACPolicyResource, std::shared_ptr<const vornik::sdk::data::RBACPolicyResource>);

namespace vornik::sdk::capi {
// Handles of each element of `values`, made once, so that element readers answer borrowed handles.
template <class H, class V>
std::vector<Ref<H>> handlesOf(const std::vector<V>& values) {
  std::vector<Ref<H>> handles;
  // Reserving the full size up front means the loop never reallocates.
  handles.reserve(values.size());
  // One new handle per element, in order, so handles[i] wraps values[i]. An empty input gives an
  // empty vector.
  for (const auto& value : values) handles.push_back(Ref<H>::adopt(new H(value)));
  return handles;
}
}  // namespace vornik::sdk::capi

// A role handle owns handles for its permissions, made from the role record when the handle is
// built.
struct VSSDKRBACPolicyRole final : vornik::sdk::capi::Object {
  // permissions reads this->value because the parameter has already been moved into value, which
  // is declared first.
  explicit VSSDKRBACPolicyRole(std::shared_ptr<const vornik::sdk::data::RBACPolicyRole> value)
      : Object("VSSDKRBACPolicyRole"),
        value(std::move(value)),
        permissions(vornik::sdk::capi::handlesOf<VSSDKRBACPermission>(this->value->permissions())) {}
  const std::shared_ptr<const vornik::sdk::data::RBACPolicyRole> value;
  // Index i matches element i of the record's permissions list.
  const std::vector<vornik::sdk::capi::Ref<VSSDKRBACPermission>> permissions;
};

// Building a policy handle builds a handle for each role and resource. Each role handle in turn
// builds one per permission, so the whole tree is made at once.
struct VSSDKRBACPolicy final : vornik::sdk::capi::Object {
  // roles and resources read this->value, after the parameter has been moved into it.
  explicit VSSDKRBACPolicy(std::shared_ptr<const vornik::sdk::data::RBACPolicy> value)
      : Object("VSSDKRBACPolicy"),
        value(std::move(value)),
        roles(vornik::sdk::capi::handlesOf<VSSDKRBACPolicyRole>(this->value->roles())),
        resources(vornik::sdk::capi::handlesOf<VSSDKRBACPolicyResource>(this->value->resources())) {}
  const std::shared_ptr<const vornik::sdk::data::RBACPolicy> value;
  const std::vector<vornik::sdk::capi::Ref<VSSDKRBACPolicyRole>> roles;
  const std::vector<vornik::sdk::capi::Ref<VSSDKRBACPolicyResource>> resources;
};

// Holds the response record by value, not through a shared_ptr, together with handles for its
// three optional parts.
struct VSSDKBootstrapResponse final : vornik::sdk::capi::Object {
  // All three part handles read this->value, which is initialized before them.
  explicit VSSDKBootstrapResponse(vornik::sdk::data::BootstrapResponse value)
      : Object("VSSDKBootstrapResponse"),
        value(std::move(value)),
        captchaSettings(optionalHandle<VSSDKCaptchaSettings>(this->value.captchaSettings())),
        passwordConfig(optionalHandle<VSSDKPasswordConfig>(this->value.passwordConfig())),
        rbacPolicy(optionalHandle<VSSDKRBACPolicy>(this->value.rbacPolicy())) {}
  // Answers an empty Ref when value tests false, such as a NULL shared_ptr; otherwise a new H
  // built from value. For example, a response with no RBAC policy leaves rbacPolicy empty, so its
  // reader answers NULL.
  template <class H, class V>
  static vornik::sdk::capi::Ref<H> optionalHandle(const V& value) {
    return value ? vornik::sdk::capi::Ref<H>::adopt(new H(value)) : vornik::sdk::capi::Ref<H>();
  }
  // This must stay declared before the three handles, whose initializers read it.
  const vornik::sdk::data::BootstrapResponse value;
  // May be empty, in which case get() answers NULL.
  const vornik::sdk::capi::Ref<VSSDKCaptchaSettings> captchaSettings;
  const vornik::sdk::capi::Ref<VSSDKPasswordConfig> passwordConfig;
  const vornik::sdk::capi::Ref<VSSDKRBACPolicy> rbacPolicy;
};
