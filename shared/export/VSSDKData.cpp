/*
 * Exposes the SDK's shared data records to C: client and internal configuration, endpoint and
 * token info, device info, dispatchers, the error family, raw JSON data envelopes, host-made
 * answers and cleanups, PKCE pairs, key pairs and Google credential settings. Each record is a C++
 * value held by a handle. Initializers that take an error slot run their work inside guarded with
 * that slot, check their arguments with requireText and requireHandle, and return a new owned
 * handle. Readers run inside quietly, which gets no error slot, and return texts and nested
 * handles borrowed from the handle they read. Host callback tables are wrapped in small C++
 * classes, so the core can call back into the host through the same interfaces it uses internally.
 */
#include "vornik/shared/export/VSSDKData.h"

#include "vornik/shared/common/data/ClientPlatformType.h"
#include "vornik/shared/common/data/MarkerInterfaces.h"
#include "vornik/shared/common/data/SSOError.h"
#include "vornik/shared/common/data/VornikError.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/VornikDataResponseSerializer.h"
#include "vornik/shared/export/CApiAsync.h"
#include "vornik/shared/export/Handles.h"
#include "vornik/platform/foundation/NoDestructor.h"

using namespace vornik::sdk;
using namespace vornik::sdk::capi;

namespace {

// A host's answer type, with the two values it gave when it was made.
class CBasicResponse final : public data::BasicResponse {
 public:
  // Both values are captured once, when the host table is read at creation; requestId() and
  // statusCode() then answer from these copies and never call the host again.
  CBasicResponse(std::string requestId, std::int32_t statusCode)
      : requestId_(std::move(requestId)), statusCode_(statusCode) {}
  const std::string& requestId() const override { return requestId_; }
  std::int32_t statusCode() const override { return statusCode_; }

 private:
  // Stored as std::string, so the record does not depend on the host keeping its own text alive.
  const std::string requestId_;
  const std::int32_t statusCode_;
};

// A host's script resource: stop calls the host.
class CJsCleanup final : public data::JsCleanup {
 public:
  explicit CJsCleanup(const VSSDKJsCleanupCallbacks& table) : table_(table) {}
  // Forwards to the host's stop callback with the host's own context pointer; the callback's
  // presence is checked when the handle is made.
  void stop() override { table_->stop(table_->context); }

 private:
  // The host's callback table, kept for the whole life of this object so stop can be called at any
  // later time.
  HostTable<VSSDKJsCleanupCallbacks> table_;
};

// The JSON payload of an envelope, read and written as it is.
class JsonPayloadSerializer final : public serialization::Serializer<serialization::JsonElement> {
 public:
  std::string_view serialName() const override { return "JsonElement"; }
  // Encoding and decoding both return the element unchanged, so the envelope's payload stays raw
  // JSON instead of being mapped to a typed record.
  serialization::JsonElement encode(const serialization::JsonElement& value,
                                    const serialization::Json& /*json*/) const override {
    return value;
  }
  serialization::JsonElement decode(const serialization::JsonElement& element,
                                    const serialization::Json& /*json*/) const override {
    return element;
  }
};

// Builds the envelope serializer for raw JSON payloads around one shared payload serializer. That
// serializer is a function-local static that is never destroyed, so the envelope serializer built
// from it may keep referring to it for as long as the process runs.
auto dataEnvelopeSerializer() {
  static const vornik::platform::NoDestructor<JsonPayloadSerializer> payload;
  return serialization::dataResponseSerializer(*payload);
}

// The BasicResponse behind a handle, or null for a handle of another class.
const data::BasicResponse* basicResponseOf(const void* handle);

// Checks the C value with isEnumValue before casting, so a value outside the enumeration throws
// InvalidArgumentException with its number in the message instead of becoming an unnamed core
// platform.
data::ClientPlatformType platformOf(VSSDKClientPlatformType value) {
  if (!isEnumValue(value, VSSDKClientPlatformType_count)) {
    throw vornik::platform::InvalidArgumentException(std::string("Unknown ClientPlatformType ") +
                                                     std::to_string(static_cast<int>(value)));
  }
  return static_cast<data::ClientPlatformType>(value);
}

// No null check comes first, unlike the two-argument configuration initializer, which substitutes
// defaults for a NULL endpointOptions; the shared options are returned, not copied.
std::shared_ptr<const data::EndpointOptions> optionsOf(const VSSDKEndpointOptions* options) {
  return requireHandle(options, "options")->value;
}

// A handle of the optional member `value`, or none.
template <class H, class V>
Ref<H> handleOfMember(const V& value) {
  // A configuration without a dfpProvider, for example, yields an empty Ref here, so the matching
  // getter answers NULL; a present member is wrapped in a fresh handle that owns one new
  // reference.
  return value ? Ref<H>::adopt(new H(value)) : Ref<H>();
}

// Moves the configuration into a shared const value, so handles and anything that takes the shared
// pointer see the same unchangeable record.
VSSDKVornikClientConfiguration* newConfiguration(data::VornikClientConfiguration configuration) {
  return make<VSSDKVornikClientConfiguration>(
      std::make_shared<const data::VornikClientConfiguration>(std::move(configuration)));
}

}  // namespace

// Defined after the forward declaration of basicResponseOf and before its body, because that body
// casts to these handle types.
VSSDK_DEFINE_HANDLE(VSSDKBasicResponse, std::shared_ptr<const data::BasicResponse>);
VSSDK_DEFINE_HANDLE(VSSDKJsCleanup, std::shared_ptr<data::JsCleanup>);

namespace {

// Finds the BasicResponse behind an untyped handle, for the two readers below that accept either a
// host-made answer or bootstrap settings.
const data::BasicResponse* basicResponseOf(const void* handle) {
  // The handle is taken to be an Object; the dynamic casts then decide which concrete handle class
  // it is.
  const auto* object = static_cast<const Object*>(handle);
  if (object == nullptr) return nullptr;
  // A host-made answer: the pointer is owned by the handle's shared value.
  if (const auto* host = dynamic_cast<const VSSDKBasicResponse*>(object)) return host->value.get();
  // Bootstrap settings hold their BasicResponse by value, so its address is returned; it lives
  // exactly as long as that settings handle.
  if (const auto* settings = dynamic_cast<const VSSDKBootstrapResponse*>(object)) return &settings->value;
  return nullptr;
}

}  // namespace

extern "C" {

const char* VSSDKClientPlatformType_name(VSSDKClientPlatformType value) {
  return quietly([&]() -> const char* {
    // Out-of-range values answer NULL before the names table is indexed, so the index below always
    // lies inside the table.
    if (!isEnumValue(value, VSSDKClientPlatformType_count)) return nullptr;
    return data::EnumTraits<data::ClientPlatformType>::names[static_cast<std::size_t>(value)].data();
  });
}

VSSDKEndpointOptions* VSSDKEndpointOptions_initWithTestDomain_liveDomain_dfppaDomain(const char* testDomain,
                                                                                     const char* liveDomain,
                                                                                     const char* dfppaDomain,
                                                                                     VornikError** error) {
  // All three domains are required texts. The value is shared const, so the getters below can hand
  // out c_str pointers that stay valid while the handle lives.
  return guarded(error, [&] {
    return make<VSSDKEndpointOptions>(std::make_shared<const data::EndpointOptions>(
        requireText(testDomain, "testDomain"), requireText(liveDomain, "liveDomain"),
        requireText(dfppaDomain, "dfppaDomain")));
  });
}

// Each getter returns text borrowed from the options held by this handle.
const char* VSSDKEndpointOptions_testDomain(const VSSDKEndpointOptions* options) {
  return quietly([&] { return requireHandle(options, "options")->value->testDomain().c_str(); });
}
const char* VSSDKEndpointOptions_liveDomain(const VSSDKEndpointOptions* options) {
  return quietly([&] { return requireHandle(options, "options")->value->liveDomain().c_str(); });
}
const char* VSSDKEndpointOptions_dfppaDomain(const VSSDKEndpointOptions* options) {
  return quietly([&] { return requireHandle(options, "options")->value->dfppaDomain().c_str(); });
}

VSSDKVornikClientConfiguration* VSSDKVornikClientConfiguration_initWithPublicToken(const char* publicToken,
                                                                                   VornikError** error) {
  return guarded(error, [&] {
    // The token is the only value given; everything else comes from the core's constructor for
    // this form.
    return newConfiguration(data::VornikClientConfiguration(requireText(publicToken, "publicToken")));
  });
}

VSSDKVornikClientConfiguration* VSSDKVornikClientConfiguration_initWithPublicToken_endpointOptions(
    const char* publicToken, const VSSDKEndpointOptions* endpointOptions, VornikError** error) {
  // A NULL endpointOptions is replaced by a new shared copy of EndpointOptions::defaults(); a
  // non-null one is shared with the caller's handle, not copied.
  return guarded(error, [&] {
    return newConfiguration(data::VornikClientConfiguration(
        requireText(publicToken, "publicToken"),
        endpointOptions == nullptr ? std::make_shared<const data::EndpointOptions>(data::EndpointOptions::defaults())
                                   : requireHandle(endpointOptions, "endpointOptions")->value));
  });
}

VSSDKVornikClientConfiguration* VSSDKVornikClientConfiguration_initWithPublicToken_defaultSessionDuration(
    const char* publicToken, int32_t defaultSessionDuration, VornikError** error) {
  return guarded(error, [&] {
    // The duration is passed through as given; no range check happens at this layer.
    return newConfiguration(
        data::VornikClientConfiguration(requireText(publicToken, "publicToken"), defaultSessionDuration));
  });
}

VSSDKVornikClientConfiguration* VSSDKVornikClientConfiguration_initWithPublicToken_nsUserDefaultsSuiteName(
    const char* publicToken, const char* nsUserDefaultsSuiteName, VornikError** error) {
  return guarded(error, [&] {
    // Both texts are required; a NULL suite name fails like a NULL token.
    return newConfiguration(data::VornikClientConfiguration(
        requireText(publicToken, "publicToken"), requireText(nsUserDefaultsSuiteName, "nsUserDefaultsSuiteName")));
  });
}

VSSDKVornikClientConfiguration*
VSSDKVornikClientConfiguration_initWithPublicToken_endpointOptions_defaultSessionDuration_persistenceFileName(
    const char* publicToken, const VSSDKEndpointOptions* endpointOptions, const int32_t* defaultSessionDuration,
    const char* persistenceFileName, VornikError** error) {
  // A NULL defaultSessionDuration becomes an empty optional and a pointer to 3600 becomes 3600.
  // endpointOptions gets no default here, since optionsOf applies requireHandle to it directly,
  // and persistenceFileName is a required text.
  return guarded(error, [&] {
    std::optional<std::int32_t> duration;
    if (defaultSessionDuration != nullptr) duration = *defaultSessionDuration;
    return newConfiguration(data::VornikClientConfiguration(requireText(publicToken, "publicToken"),
                                                            optionsOf(endpointOptions), duration,
                                                            requireText(persistenceFileName, "persistenceFileName")));
  });
}

VSSDKPublicTokenInfo* VSSDKVornikClientConfigurationFunctions_getPublicTokenInfo(const char* publicToken,
                                                                                VornikError** error) {
  // The info is derived from the token by data::getPublicTokenInfo, whereas the next initializer
  // takes the test flag from the caller.
  return guarded(error, [&] {
    return make<VSSDKPublicTokenInfo>(std::make_shared<const data::PublicTokenInfo>(
        data::getPublicTokenInfo(requireText(publicToken, "publicToken"))));
  });
}

VSSDKPublicTokenInfo* VSSDKPublicTokenInfo_initWithPublicToken_isTestToken(const char* publicToken, bool isTestToken,
                                                                           VornikError** error) {
  return guarded(error, [&] {
    return make<VSSDKPublicTokenInfo>(
        std::make_shared<const data::PublicTokenInfo>(requireText(publicToken, "publicToken"), isTestToken));
  });
}

const char* VSSDKPublicTokenInfo_publicToken(const VSSDKPublicTokenInfo* info) {
  // Text borrowed from the token info behind this handle.
  return quietly([&] { return requireHandle(info, "info")->value->publicToken().c_str(); });
}
bool VSSDKPublicTokenInfo_isTestToken(const VSSDKPublicTokenInfo* info) {
  return quietly([&] { return requireHandle(info, "info")->value->isTestToken(); });
}

VSSDKDeviceInfo*
VSSDKDeviceInfo_initWithApplicationPackageName_applicationVersion_osName_osVersion_deviceName_screenSize(
    const char* applicationPackageName, const char* applicationVersion, const char* osName, const char* osVersion,
    const char* deviceName, const char* screenSize, VornikError** error) {
  return guarded(error, [&] {
    // Every one of the six texts is required; the record is shared const like the other records.
    return make<VSSDKDeviceInfo>(std::make_shared<const data::DeviceInfo>(
        requireText(applicationPackageName, "applicationPackageName"),
        requireText(applicationVersion, "applicationVersion"), requireText(osName, "osName"),
        requireText(osVersion, "osVersion"), requireText(deviceName, "deviceName"),
        requireText(screenSize, "screenSize")));
  });
}

// Generates one getter per device field, each returning the same-named field of the record as
// borrowed text; the #undef keeps the macro local to these six uses.
#define VSSDK_DEVICE_TEXT(field)                                                         \
  const char* VSSDKDeviceInfo_##field(const VSSDKDeviceInfo* info) {                     \
    return quietly([&] { return requireHandle(info, "info")->value->field().c_str(); }); \
  }
VSSDK_DEVICE_TEXT(applicationPackageName)
VSSDK_DEVICE_TEXT(applicationVersion)
VSSDK_DEVICE_TEXT(osName)
VSSDK_DEVICE_TEXT(osVersion)
VSSDK_DEVICE_TEXT(deviceName)
VSSDK_DEVICE_TEXT(screenSize)
#undef VSSDK_DEVICE_TEXT

char* VSSDKDeviceInfo_encodeToJson(const VSSDKDeviceInfo* info) {
  // Encodes with the default Json settings and returns owned text from copyText.
  return quietly([&]() -> char* {
    return copyText(
        serialization::Json::defaults().encodeToString(data::DeviceInfo::serializer(), requireHandle(info, "info")->value));
  });
}

VSSDKDeviceInfo* VSSDKDeviceInfo_initWithJson(const char* json, VornikError** error) {
  return guarded(error, [&] {
    // Decodes with the same default Json settings and serializer as the encoder, so its output
    // reads back into an equal record.
    return make<VSSDKDeviceInfo>(
        serialization::Json::defaults().decodeFromString(data::DeviceInfo::serializer(), requireText(json, "json")));
  });
}

VSSDKVornikClientConfigurationInternal*
VSSDKVornikClientConfigurationInternal_initWithPublicToken_endpointOptions_defaultSessionDuration_deviceInfo_tokenInfo_appSessionId_timezone_platformPersistenceClient_platform_encryptionClient_dfpProvider_captchaProvider_passkeyProvider_biometricsProvider_oAuthProvider(
    const char* publicToken, const VSSDKEndpointOptions* endpointOptions, int32_t defaultSessionDuration,
    const VSSDKDeviceInfo* deviceInfo, const VSSDKPublicTokenInfo* tokenInfo, const char* appSessionId,
    const char* timezone, VSSDKVornikPlatformPersistenceClient* platformPersistenceClient,
    VSSDKClientPlatformType platform, VSSDKVornikEncryptionClient* encryptionClient, VSSDKDFPProvider* dfpProvider,
    VSSDKCAPTCHAProvider* captchaProvider, VSSDKIPasskeyProvider* passkeyProvider,
    VSSDKIBiometricsProvider* biometricsProvider, VSSDKIOAuthProvider* oAuthProvider, VornikError** error) {
  // The lambda states its return type so its one path yields the exact handle type that guarded
  // passes back.
  return guarded(error, [&]() -> VSSDKVornikClientConfigurationInternal* {
    // endpointOptions and tokenInfo are required; their checked handles are kept so the new handle
    // can retain these very objects below.
    const auto* checkedEndpointOptions = requireHandle(endpointOptions, "endpointOptions");
    const auto* checkedTokenInfo = requireHandle(tokenInfo, "tokenInfo");
    // Every optional collaborator may be NULL: the value then gets a null member here, and
    // optionalHandle below leaves the handle's matching slot empty, so the getter answers NULL.
    auto value = std::make_shared<const data::VornikClientConfigurationInternal>(
        requireText(publicToken, "publicToken"), checkedEndpointOptions->value, defaultSessionDuration,
        requireHandle(deviceInfo, "deviceInfo")->value, checkedTokenInfo->value, requireText(appSessionId, "appSessionId"),
        requireText(timezone, "timezone"),
        platformPersistenceClient == nullptr ? nullptr : requireHandle(platformPersistenceClient, "platformPersistenceClient")->value, platformOf(platform),
        encryptionClient == nullptr ? nullptr : requireHandle(encryptionClient, "encryptionClient")->value,
        dfpProvider == nullptr ? nullptr : requireHandle(dfpProvider, "dfpProvider")->value,
        captchaProvider == nullptr ? nullptr : requireHandle(captchaProvider, "captchaProvider")->value,
        passkeyProvider == nullptr ? nullptr : requireHandle(passkeyProvider, "passkeyProvider")->value,
        biometricsProvider == nullptr ? nullptr : requireHandle(biometricsProvider, "biometricsProvider")->value,
        oAuthProvider == nullptr ? nullptr : requireHandle(oAuthProvider, "oAuthProvider")->value);
    // adopt takes the single reference made by new, so the handle starts with exactly one owner.
    auto handle = Ref<VSSDKVornikClientConfigurationInternal>::adopt(
        new VSSDKVornikClientConfigurationInternal(std::move(value)));
    // Retaining the caller's own handles means the getters later return the very handles passed
    // in, not new wrappers; the const_cast is needed only because retain takes a non-const
    // pointer.
    handle->endpointOptions = Ref<VSSDKEndpointOptions>::retain(const_cast<VSSDKEndpointOptions*>(checkedEndpointOptions));
    handle->tokenInfo = Ref<VSSDKPublicTokenInfo>::retain(const_cast<VSSDKPublicTokenInfo*>(checkedTokenInfo));
    handle->dfpProvider = Ref<VSSDKDFPProvider>::retain(optionalHandle(dfpProvider, "dfpProvider"));
    handle->captchaProvider = Ref<VSSDKCAPTCHAProvider>::retain(optionalHandle(captchaProvider, "captchaProvider"));
    handle->platformPersistenceClient = Ref<VSSDKVornikPlatformPersistenceClient>::retain(optionalHandle(platformPersistenceClient, "platformPersistenceClient"));
    handle->encryptionClient = Ref<VSSDKVornikEncryptionClient>::retain(optionalHandle(encryptionClient, "encryptionClient"));
    handle->passkeyProvider = Ref<VSSDKIPasskeyProvider>::retain(optionalHandle(passkeyProvider, "passkeyProvider"));
    handle->biometricsProvider = Ref<VSSDKIBiometricsProvider>::retain(optionalHandle(biometricsProvider, "biometricsProvider"));
    handle->oAuthProvider = Ref<VSSDKIOAuthProvider>::retain(optionalHandle(oAuthProvider, "oAuthProvider"));
    // leak hands that single reference to the caller as the owned result.
    return handle.leak();
  });
}

VSSDKVornikClientConfigurationInternal* VSSDKVornikClientConfiguration_toInternal(
    const VSSDKVornikClientConfiguration* configuration, VornikError** error) {
  return guarded(error, [&] {
    // The core derives the internal value; its members have no C handles yet, so each present
    // member is wrapped in a new handle by handleOfMember and absent members leave NULL slots.
    auto value = requireHandle(configuration, "configuration")->value->toInternal();
    auto handle = Ref<VSSDKVornikClientConfigurationInternal>::adopt(new VSSDKVornikClientConfigurationInternal(value));
    handle->endpointOptions = handleOfMember<VSSDKEndpointOptions>(value->endpointOptions());
    handle->tokenInfo = handleOfMember<VSSDKPublicTokenInfo>(value->tokenInfo());
    handle->dfpProvider = handleOfMember<VSSDKDFPProvider>(value->dfpProvider());
    handle->captchaProvider = handleOfMember<VSSDKCAPTCHAProvider>(value->captchaProvider());
    handle->platformPersistenceClient =
        handleOfMember<VSSDKVornikPlatformPersistenceClient>(value->platformPersistenceClient());
    handle->encryptionClient = handleOfMember<VSSDKVornikEncryptionClient>(value->encryptionClient());
    handle->passkeyProvider = handleOfMember<VSSDKIPasskeyProvider>(value->passkeyProvider());
    handle->biometricsProvider = handleOfMember<VSSDKIBiometricsProvider>(value->biometricsProvider());
    handle->oAuthProvider = handleOfMember<VSSDKIOAuthProvider>(value->oAuthProvider());
    return handle.leak();
  });
}

VSSDKEndpointOptions* VSSDKVornikClientConfigurationInternal_endpointOptions(
    const VSSDKVornikClientConfigurationInternal* configuration) {
  // Getters return handles borrowed from the configuration handle: the retained caller handles or
  // the wrappers made by toInternal, and NULL where the member was absent.
  return quietly([&] { return requireHandle(configuration, "configuration")->endpointOptions.get(); });
}
int32_t VSSDKVornikClientConfigurationInternal_defaultSessionDuration(
    const VSSDKVornikClientConfigurationInternal* configuration) {
  // Read from the core value, not from a stored handle, since the duration is a plain number.
  return quietly([&] { return requireHandle(configuration, "configuration")->value->defaultSessionDuration(); });
}
VSSDKPublicTokenInfo* VSSDKVornikClientConfigurationInternal_tokenInfo(
    const VSSDKVornikClientConfigurationInternal* configuration) {
  return quietly([&] { return requireHandle(configuration, "configuration")->tokenInfo.get(); });
}
VSSDKClientPlatformType VSSDKVornikClientConfigurationInternal_platform(
    const VSSDKVornikClientConfigurationInternal* configuration) {
  return quietly([&] {
    // A NULL configuration answers VSSDKClientPlatformTypeANDROID here before requireHandle is
    // reached; otherwise the core's platform value is cast back to the C enumeration.
    return configuration == nullptr ? VSSDKClientPlatformTypeANDROID : static_cast<VSSDKClientPlatformType>(requireHandle(configuration, "configuration")->value->platform());
  });
}
VSSDKDFPProvider* VSSDKVornikClientConfigurationInternal_dfpProvider(
    const VSSDKVornikClientConfigurationInternal* configuration) {
  return quietly([&] { return requireHandle(configuration, "configuration")->dfpProvider.get(); });
}
VSSDKVornikPlatformPersistenceClient* VSSDKVornikClientConfigurationInternal_platformPersistenceClient(
    const VSSDKVornikClientConfigurationInternal* configuration) {
  return quietly([&] { return requireHandle(configuration, "configuration")->platformPersistenceClient.get(); });
}
VSSDKVornikEncryptionClient* VSSDKVornikClientConfigurationInternal_encryptionClient(
    const VSSDKVornikClientConfigurationInternal* configuration) {
  return quietly([&] { return requireHandle(configuration, "configuration")->encryptionClient.get(); });
}
VSSDKIPasskeyProvider* VSSDKVornikClientConfigurationInternal_passkeyProvider(
    const VSSDKVornikClientConfigurationInternal* configuration) {
  return quietly([&] { return requireHandle(configuration, "configuration")->passkeyProvider.get(); });
}
VSSDKIBiometricsProvider* VSSDKVornikClientConfigurationInternal_biometricsProvider(
    const VSSDKVornikClientConfigurationInternal* configuration) {
  return quietly([&] { return requireHandle(configuration, "configuration")->biometricsProvider.get(); });
}
VSSDKCAPTCHAProvider* VSSDKVornikClientConfigurationInternal_captchaProvider(
    const VSSDKVornikClientConfigurationInternal* configuration) {
  return quietly([&] { return requireHandle(configuration, "configuration")->captchaProvider.get(); });
}

VSSDKIOAuthProvider* VSSDKVornikClientConfigurationInternal_oAuthProvider(
    const VSSDKVornikClientConfigurationInternal* configuration) {
  return quietly([&] { return requireHandle(configuration, "configuration")->oAuthProvider.get(); });
}

VSSDKVornikDispatchers* VSSDKVornikDispatcherFactoryFunctions_createVornikDispatchers(void) {
  // Creates the default dispatcher pair from the core; the caller owns the returned handle.
  return quietly([] { return new VSSDKVornikDispatchers(createVornikDispatchers()); });
}

VSSDKDispatcher* VSSDKVornikDispatchers_ioDispatcher(const VSSDKVornikDispatchers* dispatchers) {
  // The nested dispatcher handles are borrowed from the pair's handle.
  return quietly([&] { return requireHandle(dispatchers, "dispatchers")->ioDispatcher.get(); });
}
VSSDKDispatcher* VSSDKVornikDispatchers_mainDispatcher(const VSSDKVornikDispatchers* dispatchers) {
  return quietly([&] { return requireHandle(dispatchers, "dispatchers")->mainDispatcher.get(); });
}
VSSDKVornikDispatchers* VSSDKVornikDispatchers_initWithIoDispatcher_mainDispatcher(const VSSDKDispatcher* ioDispatcher,
                                                                                   const VSSDKDispatcher* mainDispatcher,
                                                                                   VornikError** error) {
  return guarded(error, [&] {
    // Both dispatchers are required; the new pair shares their values with the caller's handles.
    return new VSSDKVornikDispatchers(std::make_shared<const data::VornikDispatchers>(
        requireHandle(ioDispatcher, "ioDispatcher")->value, requireHandle(mainDispatcher, "mainDispatcher")->value));
  });
}

bool VSSDKVornikDispatchers_isEqual(const VSSDKVornikDispatchers* a, const VSSDKVornikDispatchers* b) {
  // Two NULLs are equal and one NULL is unequal to anything; otherwise each pair's io and main
  // dispatchers are compared with ==.
  if (a == nullptr || b == nullptr) return a == b;
  return quietly([&] {
    const auto& left = *requireHandle(a, "a")->value;
    const auto& right = *requireHandle(b, "b")->value;
    return left.ioDispatcher() == right.ioDispatcher() && left.mainDispatcher() == right.mainDispatcher();
  });
}

VSSDKVornikError* VSSDKVornikError_init(void) {
  // A fresh error of the base class without fields, owned by the caller.
  return quietly([] { return newFailure<data::VornikError>(); });
}

char* VSSDKVornikError_richErrorDescription(const VSSDKVornikError* error) {
  return quietly([&]() -> char* {
    const auto* e = errorAs<data::VornikError>(error);
    // The rich description is copied into owned text.
    return copyText(requireHandle(e, "e")->richErrorDescription());
  });
}

size_t VSSDKVornikError_additionalErrorDetailsCount(const VSSDKVornikError* error) {
  return quietly([&]() -> size_t {
    const auto* e = errorAs<data::VornikError>(error);
    return requireHandle(e, "e")->additionalErrorDetails().size();
  });
}

bool VSSDKVornikError_additionalErrorDetailAt(const VSSDKVornikError* error, size_t index, char** name,
                                              char** value) {
  return quietly([&] {
    const auto* e = errorAs<data::VornikError>(error);
    // Answers false without writing anything for a NULL error, a NULL out-slot or an error errorAs
    // does not match.
    if (e == nullptr || name == nullptr || value == nullptr) return false;
    // auto takes a copy of the details, so the bound check and the read use one snapshot.
    const auto details = e->additionalErrorDetails();
    // With two details, index 1 gives the second pair and index 2 answers false; on success name
    // and value are separate owned copies.
    if (index >= details.size()) return false;
    *name = copyText(details[index].first);
    *value = copyText(details[index].second);
    return true;
  });
}

VSSDKVornikAPIError* VSSDKVornikAPIError_initWithStatusCode_requestId_errorMessage_errorType_errorUrl(
    int32_t statusCode, const char* requestId, const char* errorMessage, const char* errorType, const char* errorUrl,
    VornikError** error) {
  return guarded(error, [&] {
    // All four texts are required; the status code is taken as given.
    return newFailure<data::VornikAPIError>(statusCode, requireText(requestId, "requestId"),
                                            requireText(errorMessage, "errorMessage"),
                                            requireText(errorType, "errorType"), requireText(errorUrl, "errorUrl"));
  });
}

VSSDKVornikAPIError* VSSDKVornikAPIError_initWithJson(const char* json, VornikError** error) {
  return guarded(error, [&] {
    // Decodes with the default Json settings and the API error's own serializer, then wraps the
    // decoded record as a new failure handle.
    return newFailure<data::VornikAPIError>(serialization::Json::defaults().decodeFromString(
        data::VornikAPIError::serializer(), requireText(json, "json")));
  });
}

char* VSSDKVornikAPIError_encodeToJson(const VSSDKVornikAPIError* error) {
  return quietly([&]() -> char* {
    const auto* e = errorAs<data::VornikAPIError>(error);
    // Answers NULL when errorAs finds no API error behind the handle; otherwise encodes it with
    // the same serializer the decoder uses.
    return e == nullptr ? nullptr
                        : copyText(serialization::Json::defaults().encodeToString(data::VornikAPIError::serializer(), *e));
  });
}

int32_t VSSDKVornikAPIError_statusCode(const VSSDKVornikAPIError* error) {
  return quietly([&]() -> int32_t {
    const auto* e = errorAs<data::VornikAPIError>(error);
    return requireHandle(e, "e")->statusCode();
  });
}
const char* VSSDKVornikAPIError_requestId(const VSSDKVornikAPIError* error) {
  return quietly([&]() -> const char* {
    const auto* e = errorAs<data::VornikAPIError>(error);
    // Texts are borrowed from the error behind the handle.
    return requireHandle(e, "e")->requestId().c_str();
  });
}
const char* VSSDKVornikAPIError_errorMessage(const VSSDKVornikAPIError* error) {
  return quietly([&]() -> const char* {
    const auto* e = errorAs<data::VornikAPIError>(error);
    return requireHandle(e, "e")->errorMessage().c_str();
  });
}
const char* VSSDKVornikAPIError_errorType(const VSSDKVornikAPIError* error) {
  return quietly([&]() -> const char* {
    const auto* e = errorAs<data::VornikAPIError>(error);
    return requireHandle(e, "e")->errorType().c_str();
  });
}
const char* VSSDKVornikAPIError_errorUrl(const VSSDKVornikAPIError* error) {
  return quietly([&]() -> const char* {
    const auto* e = errorAs<data::VornikAPIError>(error);
    return requireHandle(e, "e")->errorUrl().c_str();
  });
}
bool VSSDKVornikAPIError_isUnrecoverableError(const VSSDKVornikAPIError* error) {
  return quietly([&]() -> bool {
    const auto* e = errorAs<data::VornikAPIError>(error);
    // The answer comes from the core error's own isUnrecoverableError.
    return requireHandle(e, "e")->isUnrecoverableError();
  });
}

VSSDKVornikNetworkError* VSSDKVornikNetworkError_initWithMessage_cause(const char* message, VornikException* cause) {
  return quietly([&] {
    // This initializer has no error slot: message goes through optionalText, and a NULL cause is
    // allowed and passed as nullptr.
    return newFailure<data::VornikNetworkError>(optionalText(message),
                                                cause == nullptr ? nullptr : exceptionOf(requireHandle(cause, "cause")));
  });
}

VSSDKVornikSDKError* VSSDKVornikSDKError_initWithMessage_cause(const char* message, VornikException* cause,
                                                               VornikError** error) {
  return guarded(error, [&] {
    // Unlike the network error, the cause here is required: requireHandle is applied with no null
    // check first.
    return newFailure<data::VornikSDKError>(optionalText(message), exceptionOf(requireHandle(cause, "cause")));
  });
}

VSSDKSSOError* VSSDKSSOErrorNoBrowserFound_init(void) {
  // The four field-less SSO errors are made through quietly, since they take no input that could
  // fail.
  return quietly([] { return newFailure<data::SSOError::NoBrowserFound>(); });
}
VSSDKSSOError* VSSDKSSOErrorNoTokenFound_init(void) {
  return quietly([] { return newFailure<data::SSOError::NoTokenFound>(); });
}
VSSDKSSOError* VSSDKSSOErrorNoURIFound_init(void) {
  return quietly([] { return newFailure<data::SSOError::NoURIFound>(); });
}
VSSDKSSOError* VSSDKSSOErrorUserCanceled_init(void) {
  return quietly([] { return newFailure<data::SSOError::UserCanceled>(); });
}
VSSDKSSOError* VSSDKSSOErrorUnknownError_initWithMessage(const char* message, VornikError** error) {
  // Only the unknown SSO error carries a text, and it is required.
  return guarded(error, [&] { return newFailure<data::SSOError::UnknownError>(requireText(message, "message")); });
}

VSSDKVornikDataResponse* VSSDKVornikDataResponse_initWithData(const char* dataJson, VornikError** error) {
  return guarded(error, [&] {
    // The text is parsed as the payload itself, not as an envelope; the envelope form is read by
    // initWithJson below.
    return make<VSSDKVornikDataResponse>(serialization::JsonElement::parse(requireText(dataJson, "dataJson")));
  });
}

char* VSSDKVornikDataResponse_data(const VSSDKVornikDataResponse* response) {
  // Returns the stored payload dumped back to JSON text, owned by the caller.
  return quietly([&]() -> char* { return copyText(requireHandle(response, "response")->value.dump()); });
}

char* VSSDKVornikDataResponse_encodeToJson(const VSSDKVornikDataResponse* response) {
  return quietly([&]() -> char* {
    // A NULL response answers NULL here, before requireHandle is reached.
    if (response == nullptr) return nullptr;
    // Wraps the raw payload in a data envelope and encodes the whole envelope with the default
    // Json settings.
    return copyText(serialization::Json::defaults().encodeToString(
        dataEnvelopeSerializer(), data::VornikDataResponse<serialization::JsonElement>(requireHandle(response, "response")->value)));
  });
}

VSSDKVornikDataResponse* VSSDKVornikDataResponse_initWithJson(const char* json, VornikError** error) {
  return guarded(error, [&] {
    // Decodes a whole envelope and keeps only its payload, moved out of the envelope rather than
    // copied.
    auto envelope = serialization::Json::defaults().decodeFromString(dataEnvelopeSerializer(), requireText(json, "json"));
    return make<VSSDKVornikDataResponse>(std::move(envelope).data());
  });
}

VSSDKBasicResponse* VSSDKBasicResponse_initWithCallbacks(const VSSDKBasicResponseCallbacks* callbacks,
                                                         VornikError** error) {
  return guarded(error, [&] {
    // Both callbacks must be present before either one is called.
    const auto& table = requireTable(callbacks);
    requireCallback(reinterpret_cast<const void*>(table.requestId), "requestId");
    requireCallback(reinterpret_cast<const void*>(table.statusCode), "statusCode");
    HostTable<VSSDKBasicResponseCallbacks> host(table);
    // The callbacks are called once, here, in the order requestId then statusCode; the handle
    // keeps only their results.
    const char* requestId = table.requestId(table.context);
    // A NULL text fails the initializer and no handle is made.
    if (requestId == nullptr) failNullArgument("requestId()");
    // The text is copied into the new record, so the host's pointer need not stay valid after this
    // call.
    return new VSSDKBasicResponse(std::make_shared<CBasicResponse>(requestId, table.statusCode(table.context)));
  });
}

const char* VSSDKBasicResponse_requestId(const void* response) {
  return quietly([&]() -> const char* {
    // Accepts a host-made answer or bootstrap settings; any other handle class, like NULL, reaches
    // requireHandle as null.
    const auto* basic = basicResponseOf(response);
    return requireHandle(basic, "basic")->requestId().c_str();
  });
}

int32_t VSSDKBasicResponse_statusCode(const void* response) {
  return quietly([&]() -> int32_t {
    const auto* basic = basicResponseOf(response);
    return requireHandle(basic, "basic")->statusCode();
  });
}

VSSDKJsCleanup* VSSDKJsCleanup_initWithCallbacks(const VSSDKJsCleanupCallbacks* callbacks, VornikError** error) {
  return guarded(error, [&] {
    const auto& table = requireTable(callbacks);
    // stop is the only callback and must be present; the table is kept by the wrapper for later
    // calls.
    requireCallback(reinterpret_cast<const void*>(table.stop), "stop");
    return new VSSDKJsCleanup(std::make_shared<CJsCleanup>(table));
  });
}

void VSSDKJsCleanup_stop(VSSDKJsCleanup* cleanup) {
  quietly([&] {
    // A NULL cleanup is a no-op; otherwise the host's stop callback runs through the wrapper.
    if (cleanup != nullptr) requireHandle(cleanup, "cleanup")->value->stop();
  });
}

VSSDKPKCECodePair* VSSDKPKCECodePair_initWithChallenge_verifier(const char* challenge, const char* verifier,
                                                                VornikError** error) {
  return guarded(error, [&] {
    // Both texts are required and are stored in the pair by value.
    return make<VSSDKPKCECodePair>(
        data::PKCECodePair(requireText(challenge, "challenge"), requireText(verifier, "verifier")));
  });
}
VSSDKPKCECodePair* VSSDKPKCECodePair_doCopyChallenge_verifier(const VSSDKPKCECodePair* pair, const char* challenge,
                                                              const char* verifier, VornikError** error) {
  return guarded(error, [&] {
    // The result is a new handle built from the source pair's copy with both new texts; the source
    // handle is only read.
    return make<VSSDKPKCECodePair>(requireHandle(pair, "pair")->value.copy(requireText(challenge, "challenge"),
                                                                           requireText(verifier, "verifier")));
  });
}
const char* VSSDKPKCECodePair_challenge(const VSSDKPKCECodePair* pair) {
  return quietly([&] { return requireHandle(pair, "pair")->value.challenge().c_str(); });
}
const char* VSSDKPKCECodePair_verifier(const VSSDKPKCECodePair* pair) {
  return quietly([&] { return requireHandle(pair, "pair")->value.verifier().c_str(); });
}
bool VSSDKPKCECodePair_isEqual(const VSSDKPKCECodePair* a, const VSSDKPKCECodePair* b) {
  // Two NULLs are equal and one NULL is unequal to anything; otherwise the pairs compare by value.
  if (a == nullptr || b == nullptr) return a == b;
  return quietly([&] { return requireHandle(a, "a")->value == requireHandle(b, "b")->value; });
}
int32_t VSSDKPKCECodePair_hash(const VSSDKPKCECodePair* pair) {
  // The hash comes from the pair's own hash, matching the value comparison in isEqual.
  return quietly([&] { return requireHandle(pair, "pair")->value.hash(); });
}
char* VSSDKPKCECodePair_description(const VSSDKPKCECodePair* pair) {
  // The description is copied into owned text.
  return quietly([&]() -> char* { return copyText(requireHandle(pair, "pair")->value.toString()); });
}

VSSDKEd25519KeyPair* VSSDKEd25519KeyPair_initWithPublicKey_privateKey_encryptedPrivateKey(
    const uint8_t* publicKey, size_t publicKeyLength, const uint8_t* privateKey, size_t privateKeyLength,
    const uint8_t* encryptedPrivateKey, size_t encryptedPrivateKeyLength, VornikError** error) {
  return guarded(error, [&] {
    std::optional<std::vector<std::uint8_t>> encrypted;
    // A NULL encryptedPrivateKey leaves that key absent whatever its length; the public and
    // private keys always go through bytesFrom.
    if (encryptedPrivateKey != nullptr) {
      encrypted = bytesFrom(encryptedPrivateKey, encryptedPrivateKeyLength, "encryptedPrivateKey");
    }
    return make<VSSDKEd25519KeyPair>(std::make_shared<const data::Ed25519KeyPair>(
        bytesFrom(publicKey, publicKeyLength, "publicKey"), bytesFrom(privateKey, privateKeyLength, "privateKey"),
        std::move(encrypted)));
  });
}
VornikBytes VSSDKEd25519KeyPair_publicKey(const VSSDKEd25519KeyPair* pair) {
  // A NULL pair answers empty bytes, a NULL pointer with length 0, before requireHandle is
  // reached.
  return quietly([&] { return pair == nullptr ? VornikBytes{nullptr, 0} : bytesOf(requireHandle(pair, "pair")->value->publicKey()); });
}
VornikBytes VSSDKEd25519KeyPair_privateKey(const VSSDKEd25519KeyPair* pair) {
  return quietly([&] { return pair == nullptr ? VornikBytes{nullptr, 0} : bytesOf(requireHandle(pair, "pair")->value->privateKey()); });
}
bool VSSDKEd25519KeyPair_encryptedPrivateKey(const VSSDKEd25519KeyPair* pair, VornikBytes* key) {
  return quietly([&] {
    // Answers false for a NULL pair, a NULL slot or an absent encrypted key, and writes *key only
    // when answering true.
    if (pair == nullptr || key == nullptr) return false;
    const auto& encrypted = requireHandle(pair, "pair")->value->encryptedPrivateKey();
    if (!encrypted) return false;
    *key = bytesOf(*encrypted);
    return true;
  });
}

VSSDKGoogleCredentialConfiguration* VSSDKGoogleCredentialConfiguration_initWithGoogleClientId_autoSelectEnabled(
    const char* googleClientId, bool autoSelectEnabled, VornikError** error) {
  return guarded(error, [&] {
    // The client id is required; the auto-select flag is stored as given.
    return make<VSSDKGoogleCredentialConfiguration>(std::make_shared<const data::GoogleCredentialConfiguration>(
        requireText(googleClientId, "googleClientId"), autoSelectEnabled));
  });
}
const char* VSSDKGoogleCredentialConfiguration_googleClientId(const VSSDKGoogleCredentialConfiguration* c) {
  // Text borrowed from the configuration behind this handle.
  return quietly([&] { return requireHandle(c, "c")->value->googleClientId().c_str(); });
}
bool VSSDKGoogleCredentialConfiguration_autoSelectEnabled(const VSSDKGoogleCredentialConfiguration* c) {
  return quietly([&] { return requireHandle(c, "c")->value->autoSelectEnabled(); });
}

}  // extern "C"
