/*
 * Exposes the OAuth layer to C callers as opaque reference-counted handles: start-parameter
 * records for plain, B2B, B2B discovery and SSO sign-in, sign-in results, presentation anchors and
 * context providers, and OAuth providers. Creators turn C arrays, nullable strings and nullable
 * pointers into the records' optional fields and report bad input through the error out-parameter,
 * while readers answer pointers borrowed from the record. Each start-parameter record keeps the
 * handles of its context providers beside the C++ record, so a reader answers the same handle the
 * caller passed in. Hosts can supply their own provider and presenter through callback tables;
 * these adapters call into C and await the host's completion. Calls into any provider hand their
 * outcome to a C completion as a result handle or a failure.
 */
#include "vornik/shared/export/VSSDKOAuth.h"

#include "vornik/shared/common/data/PublicTokenInfo.h"
#include "vornik/shared/common/oauth/B2BOAuthStartParameters.h"
#include "vornik/shared/common/oauth/IOAuthProvider.h"
#include "vornik/shared/common/oauth/OAuthErrors.h"
#include "vornik/shared/common/oauth/OAuthProviderType.h"
#include "vornik/shared/common/oauth/OAuthResult.h"
#include "vornik/shared/common/oauth/OAuthStartParameters.h"
#include "vornik/shared/common/pkce/PKCEClient.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/utils/JsonSerDeHelper.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/export/CApiAsync.h"
#include "vornik/shared/export/Handles.h"
#include "vornik/shared/ios/oauth/DefaultPresenterContext.h"
#include "vornik/shared/ios/oauth/OAuthProvider.h"

using namespace vornik::sdk;
using namespace vornik::sdk::capi;

namespace auth = vornik::platform::authservices;

// An anchor handle wraps the platform's anchor value; CPresenter unwraps one from each host
// callback.
VSSDK_DEFINE_HANDLE(VSSDKPresentationAnchor, auth::PresentationAnchor);

// The two kinds of presentation-context provider of the platform. Providers made through the C
// interface are both; one that C++ code made may be only one (the other is then null).
struct PresenterKinds {
  // Filled for web-authentication sessions; in a record it backs the oauth provider field.
  oauth::WebContextProvider web;
  // Filled for authorization-controller sessions; in a record it backs the apple provider field.
  oauth::AppleContextProvider apple;
};
VSSDK_DEFINE_HANDLE(VSSDKPresentationContextProvider, PresenterKinds);

namespace {

// A handle for a provider held by a record (null for none), with both kinds it implements.
Ref<VSSDKPresentationContextProvider> presenterHandleOf(const oauth::WebContextProvider& web,
                                                        const oauth::AppleContextProvider& apple) {
  // Neither field set means the record has no provider, so the reader answers null instead of an
  // empty handle.
  if (!web && !apple) return {};
  PresenterKinds kinds{web, apple};
  // A missing kind is filled by a cross-cast, so one object that implements both interfaces shows
  // up in both fields even when C++ code set only one; an object with only one interface leaves
  // the other field null.
  if (!kinds.web) kinds.web = std::dynamic_pointer_cast<auth::WebAuthenticationPresentationContextProviding>(apple);
  if (!kinds.apple) {
    kinds.apple = std::dynamic_pointer_cast<auth::AuthorizationControllerPresentationContextProviding>(web);
  }
  // make hands over a new object with its one reference, which adopt takes over without adding
  // another.
  return Ref<VSSDKPresentationContextProvider>::adopt(make<VSSDKPresentationContextProvider>(std::move(kinds)));
}

// The kind that a record's field takes, from a nullable handle; a provider without it fails.
template <class Kind>
Kind presenterOf(const VSSDKPresentationContextProvider* handle, Kind PresenterKinds::*kind, const char* argument) {
  // A null handle means no provider and gives a null field; it is not an error.
  const auto* provider = optionalHandle(handle, argument);
  if (provider == nullptr) return nullptr;
  // A handle whose object lacks the kind asked for is rejected instead of being stored as a null
  // provider, which would silently read as none.
  if (!(provider->value.*kind)) {
    throw vornik::platform::InvalidArgumentException(std::string(argument) + " is not a provider of that kind");
  }
  return provider->value.*kind;
}

// Retains the caller's handle so the record keeps it alive and its reader can answer that very
// pointer; a null handle gives an empty Ref.
Ref<VSSDKPresentationContextProvider> keep(VSSDKPresentationContextProvider* handle) {
  return Ref<VSSDKPresentationContextProvider>::retain(optionalHandle(handle, "presentationContextProvider"));
}

// The same object in two fields gets one handle.
bool sameObject(const oauth::WebContextProvider& web, const oauth::AppleContextProvider& apple) {
  // The cast to const void* gives the address of the whole object, so two base-class pointers into
  // one object compare equal; comparing the raw base pointers would differ because the two
  // interfaces sit at different offsets. Both fields must be set for a match.
  return web && apple && dynamic_cast<const void*>(web.get()) == dynamic_cast<const void*>(apple.get());
}

}  // namespace

// Start-parameter records keep handles of their providers, so that their readers answer borrowed
// handles: the caller's own when the record was made through the C interface.
struct VSSDKOAuthStartParameters final : Object {
  // The apple and web handles come from the C creator; when they are empty, as for records made by
  // C++ code, handles are built from the record's own providers.
  explicit VSSDKOAuthStartParameters(std::shared_ptr<const oauth::OAuthStartParameters> value,
                                     Ref<VSSDKPresentationContextProvider> apple = {},
                                     Ref<VSSDKPresentationContextProvider> web = {})
      : Object("VSSDKOAuthStartParameters"), value(std::move(value)) {
    // The apple field is passed as the only kind, so presenterHandleOf fills its web side by
    // cross-cast when the object has one.
    const auto& appleValue = this->value->applePresentationContextProvider();
    const auto& webValue = this->value->oauthPresentationContextProvider();
    applePresentationContextProvider = apple ? std::move(apple) : presenterHandleOf(nullptr, appleValue);
    // When both fields hold one object, the web field reuses the apple handle, so both readers
    // answer the same pointer and the caller sees one provider, not two.
    oauthPresentationContextProvider =
        web ? std::move(web)
            : (sameObject(webValue, appleValue) ? applePresentationContextProvider : presenterHandleOf(webValue, nullptr));
  }
  // The shared C++ record; never changed after construction, so the borrowed strings that readers
  // answer stay put.
  const std::shared_ptr<const oauth::OAuthStartParameters> value;
  // Owning references; the reader functions answer these with get() and do not add a reference.
  Ref<VSSDKPresentationContextProvider> applePresentationContextProvider;
  Ref<VSSDKPresentationContextProvider> oauthPresentationContextProvider;
};

// B2B, discovery and SSO records carry only a web provider, so one macro gives each the same
// record-plus-handle shape; the built handle is made from the record's own provider unless the
// creator passed the caller's handle.
#define VSSDK_DEFINE_B2B_PARAMETERS(Name, Record)                                                                \
  struct Name final : Object {                                                                                    \
    explicit Name(std::shared_ptr<const Record> value, Ref<VSSDKPresentationContextProvider> web = {})             \
        : Object(#Name),                                                                                          \
          value(std::move(value)),                                                                                \
          oauthPresentationContextProvider(                                                                       \
              web ? std::move(web) : presenterHandleOf(this->value->oauthPresentationContextProvider(), nullptr)) {} \
    const std::shared_ptr<const Record> value;                                                                    \
    const Ref<VSSDKPresentationContextProvider> oauthPresentationContextProvider;                                 \
  }
// The three B2B-family handle types differ only in the record they wrap.
VSSDK_DEFINE_B2B_PARAMETERS(VSSDKB2BOAuthStartParameters, oauth::B2BOAuthStartParameters);
VSSDK_DEFINE_B2B_PARAMETERS(VSSDKB2BOAuthDiscoveryStartParameters, oauth::B2BOAuthDiscoveryStartParameters);
VSSDK_DEFINE_B2B_PARAMETERS(VSSDKB2BSSOStartParameters, oauth::B2BSSOStartParameters);
#undef VSSDK_DEFINE_B2B_PARAMETERS

// A sign-in outcome; the class name is that of the case.
struct VSSDKOAuthResult final : Object {
  // The class name is picked from the case held, so className() and the error text of requireCase
  // name the case, not a shared type.
  explicit VSSDKOAuthResult(oauth::OAuthResult value) : Object(classNameOf(value)), value(std::move(value)) {}
  static const char* classNameOf(const oauth::OAuthResult& value) {
    // Order must match the alternatives of oauth::OAuthResult, because index() of the variant
    // picks the entry; a new alternative needs a name here.
    static constexpr const char* names[] = {"VSSDKOAuthResultClassicToken", "VSSDKOAuthResultIDToken",
                                            "VSSDKOAuthResultError"};
    return names[value.index()];
  }
  const oauth::OAuthResult value;
};

namespace {

// Validates before the cast, since a C enum can carry any integer; for example 42 fails with
// "Unknown OAuthProviderType 42" instead of becoming an out-of-range C++ enum.
oauth::OAuthProviderType providerTypeFrom(VSSDKOAuthProviderType value) {
  if (!isEnumValue(value, VSSDKOAuthProviderType_count)) {
    throw vornik::platform::InvalidArgumentException("Unknown OAuthProviderType " +
                                                     std::to_string(static_cast<int>(value)));
  }
  return static_cast<oauth::OAuthProviderType>(value);
}

using ProviderParams = data::InsertionOrderedMap<std::string, std::string>;

// A null array with count 0 gives an absent list, while a non-null array with count 0 gives an
// empty list; the two read back as -1 and 0 from the count readers.
std::optional<std::vector<std::string>> scopesFrom(const char* const* scopes, size_t count) {
  if (scopes == nullptr) {
    // A null array with a non-zero count is a caller error, not an absent list.
    if (count > 0) failNullArgument("customScopes");
    return std::nullopt;
  }
  std::vector<std::string> list;
  // Every entry must be non-null text; the label "customScopes[i]" names the array, not the
  // failing index.
  for (size_t i = 0; i < count; ++i) list.push_back(requireText(scopes[i], "customScopes[i]"));
  return list;
}

// Keys and values travel as two parallel arrays of count entries each; both null means absent, and
// exactly one null fails in requireHandle below.
std::optional<ProviderParams> paramsFrom(const char* const* keys, const char* const* values, size_t count) {
  if (keys == nullptr && values == nullptr) {
    if (count > 0) failNullArgument("providerParamKeys");
    return std::nullopt;
  }
  requireHandle(keys, "providerParamKeys");
  requireHandle(values, "providerParamValues");
  ProviderParams params;
  // Entries keep the caller's order, which the index reader paramOf later follows.
  for (size_t i = 0; i < count; ++i) {
    params.put(requireText(keys[i], "providerParamKeys[i]"), requireText(values[i], "providerParamValues[i]"));
  }
  return params;
}

// A pointer lets C express an absent duration; a non-null one is read once here and its value
// stored.
std::optional<std::int32_t> minutesFrom(const int32_t* minutes) {
  return minutes == nullptr ? std::nullopt : std::optional<std::int32_t>(*minutes);
}

// Readers shared by the start-parameter records.
template <class H>
bool minutesOf(const H* handle, int32_t* minutes) {
  return quietly([&] {
    const H* record = handleOrNull(handle);
    if (record == nullptr || !record->value->sessionDurationMinutes()) return false;
    if (minutes != nullptr) *minutes = *record->value->sessionDurationMinutes();
    return true;
  });
}
template <class H>
int64_t scopesCountOf(const H* handle) {
  return quietly([&]() -> int64_t {
    const H* record = handleOrNull(handle);
    if (record == nullptr || !record->value->customScopes()) return -1;
    return static_cast<int64_t>(record->value->customScopes()->size());
  });
}
template <class H>
const char* scopeOf(const H* handle, size_t index) {
  return quietly([&]() -> const char* {
    const H* record = handleOrNull(handle);
    if (record == nullptr || !record->value->customScopes()) return nullptr;
    const auto& scopes = *record->value->customScopes();
    return index < scopes.size() ? scopes[index].c_str() : nullptr;
  });
}
template <class H>
int64_t paramsCountOf(const H* handle) {
  return quietly([&]() -> int64_t {
    const H* record = handleOrNull(handle);
    if (record == nullptr || !record->value->providerParams()) return -1;
    return static_cast<int64_t>(record->value->providerParams()->size());
  });
}
template <class H>
bool paramOf(const H* handle, size_t index, const char** key, const char** value) {
  return quietly([&] {
    const H* record = handleOrNull(handle);
    if (record == nullptr || !record->value->providerParams()) return false;
    const auto& params = *record->value->providerParams();
    if (index >= params.size()) return false;
    // The bounds check above keeps std::next within the map.
    const auto& entry = *std::next(params.begin(), static_cast<std::ptrdiff_t>(index));
    if (key != nullptr) *key = entry.first.c_str();
    if (value != nullptr) *value = entry.second.c_str();
    return true;
  });
}
// The plain parameters of a B2B record carry its provider, under the same handle.
template <class H>
VSSDKOAuthStartParameters* plainParametersOf(const H* handle) {
  return quietly([&]() -> VSSDKOAuthStartParameters* {
    const H* record = handleOrNull(handle);
    if (record == nullptr) return nullptr;
    // The result is a new record with one reference that the caller takes over.
    return new VSSDKOAuthStartParameters(record->value->toOAuthStartParameters(), {},
                                         record->oauthPresentationContextProvider);
  });
}

// The host's provider: both kinds answer what its one callback answers.
class CPresenter final : public auth::WebAuthenticationPresentationContextProviding,
                         public auth::AuthorizationControllerPresentationContextProviding {
 public:
  explicit CPresenter(const VSSDKPresentationContextProviderCallbacks& table) : table_(table) {}
  // Both overrides ignore the session and ask the host the same question.
  auth::PresentationAnchor presentationAnchorForWebAuthenticationSession(auth::WebAuthenticationSession&) override {
    return anchor();
  }
  auth::PresentationAnchor presentationAnchorForAuthorizationController(auth::AuthorizationController&) override {
    return anchor();
  }

 private:
  auth::PresentationAnchor anchor() {
    // The handle returned by the host is adopted, so its reference is released when this function
    // returns; a null return from the host gives a null anchor.
    auto handle = Ref<VSSDKPresentationAnchor>::adopt(table_->presentationAnchor(table_->context));
    return handle ? handle->value : nullptr;
  }
  // Holds the host's table; presentationAnchor was checked non-null when this presenter was made.
  HostTable<VSSDKPresentationContextProviderCallbacks> table_;
};

// Fails when the handle is null or holds another case; the message names the case it holds, for
// example "result is a VSSDKOAuthResultError" when a classic token was expected.
template <class Case>
const Case& requireCase(const VSSDKOAuthResult* result) {
  const auto* checked = requireHandle(result, "result");
  const auto* value = std::get_if<Case>(&checked->value);
  if (value == nullptr) throw vornik::platform::InvalidArgumentException(std::string("result is a ") + checked->className());
  return *value;
}

// Unlike requireCase, a handle of another case gives null, and the readers below then fail on that
// null.
template <class Case>
const Case* caseOf(const VSSDKOAuthResult* result) {
  return std::get_if<Case>(&requireHandle(result, "result")->value);
}

// Hands an OAuth result to a C completion.
void deliverResult(Ref<VSSDKIOAuthProvider> keep, asio::awaitable<oauth::OAuthResult> task,
                   Deliver<VSSDKObjectCompletion> deliver) {
  // The lambda captures keep so the provider outlives the task until the outcome is delivered.
  startOnIo(std::move(task), [keep, deliver](std::optional<oauth::OAuthResult> value, std::exception_ptr failure) {
    Ref<VSSDKOAuthResult> result;
    // An exception while wrapping the value becomes the delivered failure instead of escaping the
    // completion.
    if (!failure && value) {
      try {
        result = Ref<VSSDKOAuthResult>::adopt(new VSSDKOAuthResult(std::move(*value)));
      } catch (...) {
        failure = std::current_exception();
      }
    }
    // With no failure and no value, the completion gets a null failure and a null result.
    deliver(failure, static_cast<void*>(result.get()));
  });
}

// Handles of optional values, for the host's callbacks.
template <class H, class V>
Ref<H> handleOrNone(V value) {
  // An empty input gives an empty Ref, so the host callback receives a null handle for that
  // argument.
  return value ? Ref<H>::adopt(new H(std::move(value))) : Ref<H>();
}

// The host's provider: each member asks the host through its callback table.
class COAuthProvider final : public oauth::IOAuthProvider {
 public:
  // The table was checked by VSSDKIOAuthProvider_initWithCallbacks, so each member calls its
  // callback without a null test.
  explicit COAuthProvider(const VSSDKIOAuthProviderCallbacks& table) : table_(table) {}
  bool isSupported() const override { return table_->isSupported(table_->context); }
  asio::awaitable<oauth::OAuthResult> getOAuthToken(std::shared_ptr<const oauth::OAuthStartParameters> parameters,
                                                    std::shared_ptr<const pkce::PKCEClient> pkceClient,
                                                    std::shared_ptr<const data::VornikDispatchers> dispatchers,
                                                    oauth::OAuthProviderType type, std::string baseUrl,
                                                    std::shared_ptr<const data::PublicTokenInfo> publicTokenInfo) override {
    // The handles are locals of the coroutine, so they stay alive across the co_await while the
    // host may still read them.
    auto parametersHandle = handleOrNone<VSSDKOAuthStartParameters>(std::move(parameters));
    // The PKCE client handle holds a non-const client, hence the const cast.
    auto pkceHandle = handleOrNone<VSSDKPKCEClient>(std::const_pointer_cast<pkce::PKCEClient>(std::move(pkceClient)));
    auto dispatchersHandle = handleOrNone<VSSDKVornikDispatchers>(std::move(dispatchers));
    auto tokenInfoHandle = handleOrNone<VSSDKPublicTokenInfo>(std::move(publicTokenInfo));
    // A plain pointer to the table is captured, taken from table_ which lives as long as this
    // provider.
    const auto* table = &*table_;
    HostValue value = co_await awaitHost([&](VSSDKHostCompletion* completion) {
      table->getOAuthToken(table->context, parametersHandle.get(), pkceHandle.get(), dispatchersHandle.get(),
                           static_cast<VSSDKOAuthProviderType>(type), baseUrl.c_str(), tokenInfoHandle.get(),
                           completion);
    });
    // The host's completion value must be an OAuth result handle; handleOf reports the member name
    // when it is not.
    co_return handleOf<VSSDKOAuthResult>(value, "getOAuthToken")->value;
  }
  asio::awaitable<oauth::OAuthResult> startBrowserFlow(
      std::string url, std::shared_ptr<const oauth::OAuthStartParameters> parameters,
      std::shared_ptr<const data::VornikDispatchers> dispatchers) override {
    // Same handle wrapping as getOAuthToken; url stays in the coroutine frame while the host reads
    // its c_str().
    auto parametersHandle = handleOrNone<VSSDKOAuthStartParameters>(std::move(parameters));
    auto dispatchersHandle = handleOrNone<VSSDKVornikDispatchers>(std::move(dispatchers));
    const auto* table = &*table_;
    HostValue value = co_await awaitHost([&](VSSDKHostCompletion* completion) {
      table->startBrowserFlow(table->context, url.c_str(), parametersHandle.get(), dispatchersHandle.get(), completion);
    });
    // A completion value of the wrong kind fails with "startBrowserFlow" in the message.
    co_return handleOf<VSSDKOAuthResult>(value, "startBrowserFlow")->value;
  }

 private:
  HostTable<VSSDKIOAuthProviderCallbacks> table_;
};

}  // namespace

extern "C" {

// Wraps a host callback table as an OAuth provider usable wherever the SDK takes one.
VSSDKIOAuthProvider* VSSDKIOAuthProvider_initWithCallbacks(const VSSDKIOAuthProviderCallbacks* callbacks,
                                                          VornikError** error) {
  return guarded(error, [&] {
    const auto& table = requireTable(callbacks);
    // All three callbacks are required here, so a missing one fails at creation instead of at the
    // first sign-in.
    requireCallback(reinterpret_cast<const void*>(table.isSupported), "isSupported");
    requireCallback(reinterpret_cast<const void*>(table.getOAuthToken), "getOAuthToken");
    requireCallback(reinterpret_cast<const void*>(table.startBrowserFlow), "startBrowserFlow");
    return make<VSSDKIOAuthProvider>(std::shared_ptr<oauth::IOAuthProvider>(std::make_shared<COAuthProvider>(table)));
  });
}

// Answers the enum's declared name, or null for a value outside the range, which also keeps the
// array index in bounds.
const char* VSSDKOAuthProviderType_name(VSSDKOAuthProviderType value) {
  return quietly([&]() -> const char* {
    if (!isEnumValue(value, VSSDKOAuthProviderType_count)) return nullptr;
    return data::EnumTraits<oauth::OAuthProviderType>::names[static_cast<std::size_t>(value)].data();
  });
}

// Declares the JSON encode and decode entry points for the provider type through the shared enum
// macro.
VSSDK_DEFINE_ENUM_JSON_FORMS(VSSDKOAuthProviderType, oauth::OAuthProviderType)

const char* VSSDKOAuthProviderType_hostName(VSSDKOAuthProviderType value) {
  return quietly([&]() -> const char* {
    if (!isEnumValue(value, VSSDKOAuthProviderType_count)) return nullptr;
    // Same range check as VSSDKOAuthProviderType_name before reaching oauth::hostName.
    return oauth::hostName(static_cast<oauth::OAuthProviderType>(value)).data();
  });
}

VSSDKPresentationAnchor* VSSDKPresentationAnchor_init(void) {
  // Creates a new platform window and wraps it as an anchor the host can answer from its
  // presentationAnchor callback.
  return quietly([] { return make<VSSDKPresentationAnchor>(auth::Window::create()); });
}

VSSDKPresentationContextProvider* VSSDKPresentationContextProvider_initWithCallbacks(
    const VSSDKPresentationContextProviderCallbacks* callbacks, VornikError** error) {
  return guarded(error, [&] {
    const auto& table = requireTable(callbacks);
    requireCallback(reinterpret_cast<const void*>(table.presentationAnchor), "presentationAnchor");
    // One presenter fills both kinds, so the handle is accepted for the apple and the oauth field
    // of any start record.
    auto presenter = std::make_shared<CPresenter>(table);
    return make<VSSDKPresentationContextProvider>(PresenterKinds{presenter, presenter});
  });
}

VSSDKDefaultPresenterContext* VSSDKDefaultPresenterContext_init(void) {
  return quietly([] {
    // The SDK's default presenter likewise fills both kinds.
    auto presenter = std::make_shared<oauth::DefaultPresenterContext>();
    return make<VSSDKPresentationContextProvider>(PresenterKinds{presenter, presenter});
  });
}

// Both provider handles are checked for the kind their field needs and then retained, so the
// readers answer the caller's own pointers; with several bad arguments, which one is reported
// depends on C++'s unspecified order of argument evaluation.
VSSDKOAuthStartParameters*
VSSDKOAuthStartParameters_initWithLoginRedirectUrl_signupRedirectUrl_customScopes_providerParams_oauthAttachToken_sessionDurationMinutes_applePresentationContextProvider_oauthPresentationContextProvider(
    const char* loginRedirectUrl, const char* signupRedirectUrl, const char* const* customScopes,
    size_t customScopesCount, const char* const* providerParamKeys, const char* const* providerParamValues,
    size_t providerParamsCount, const char* oauthAttachToken, const int32_t* sessionDurationMinutes,
    VSSDKPresentationContextProvider* applePresentationContextProvider,
    VSSDKPresentationContextProvider* oauthPresentationContextProvider, VornikError** error) {
  return guarded(error, [&] {
    return new VSSDKOAuthStartParameters(
        std::make_shared<const oauth::OAuthStartParameters>(
            optionalText(loginRedirectUrl), optionalText(signupRedirectUrl),
            scopesFrom(customScopes, customScopesCount),
            paramsFrom(providerParamKeys, providerParamValues, providerParamsCount), optionalText(oauthAttachToken),
            minutesFrom(sessionDurationMinutes),
            presenterOf(applePresentationContextProvider, &PresenterKinds::apple, "applePresentationContextProvider"),
            presenterOf(oauthPresentationContextProvider, &PresenterKinds::web, "oauthPresentationContextProvider")),
        keep(applePresentationContextProvider), keep(oauthPresentationContextProvider));
  });
}

VSSDKPresentationContextProvider* VSSDKOAuthStartParameters_applePresentationContextProvider(
    const VSSDKOAuthStartParameters* parameters) {
  // The returned pointer is borrowed: no reference is added and it stays valid only while the
  // record does.
  return quietly([&] { return requireHandle(parameters, "parameters")->applePresentationContextProvider.get(); });
}
VSSDKPresentationContextProvider* VSSDKOAuthStartParameters_oauthPresentationContextProvider(
    const VSSDKOAuthStartParameters* parameters) {
  return quietly([&] { return requireHandle(parameters, "parameters")->oauthPresentationContextProvider.get(); });
}

const char* VSSDKOAuthStartParameters_loginRedirectUrl(const VSSDKOAuthStartParameters* parameters) {
  return quietly([&] {
    // Absent fields come back through optionalTextOf; the text is read from the record's shared
    // value.
    return optionalTextOf(requireHandle(parameters, "parameters")->value->loginRedirectUrl());
  });
}
const char* VSSDKOAuthStartParameters_signupRedirectUrl(const VSSDKOAuthStartParameters* parameters) {
  return quietly([&] {
    return optionalTextOf(requireHandle(parameters, "parameters")->value->signupRedirectUrl());
  });
}
const char* VSSDKOAuthStartParameters_oauthAttachToken(const VSSDKOAuthStartParameters* parameters) {
  return quietly([&] {
    return optionalTextOf(requireHandle(parameters, "parameters")->value->oauthAttachToken());
  });
}
// The readers from here on forward to the templates shared by all four record types.
bool VSSDKOAuthStartParameters_sessionDurationMinutes(const VSSDKOAuthStartParameters* parameters, int32_t* minutes) {
  return minutesOf(parameters, minutes);
}
int64_t VSSDKOAuthStartParameters_customScopesCount(const VSSDKOAuthStartParameters* parameters) {
  return scopesCountOf(parameters);
}
const char* VSSDKOAuthStartParameters_customScopeAt(const VSSDKOAuthStartParameters* parameters, size_t index) {
  return scopeOf(parameters, index);
}
int64_t VSSDKOAuthStartParameters_providerParamsCount(const VSSDKOAuthStartParameters* parameters) {
  return paramsCountOf(parameters);
}
bool VSSDKOAuthStartParameters_providerParamAt(const VSSDKOAuthStartParameters* parameters, size_t index,
                                               const char** key, const char** value) {
  return paramOf(parameters, index, key, value);
}

// Unlike the plain record, there is no attach token and no apple provider; the organization id and
// slug are both optional here.
VSSDKB2BOAuthStartParameters*
VSSDKB2BOAuthStartParameters_initWithLoginRedirectUrl_signupRedirectUrl_organizationId_organizationSlug_customScopes_providerParams_sessionDurationMinutes_oauthPresentationContextProvider(
    const char* loginRedirectUrl, const char* signupRedirectUrl, const char* organizationId,
    const char* organizationSlug, const char* const* customScopes, size_t customScopesCount,
    const char* const* providerParamKeys, const char* const* providerParamValues, size_t providerParamsCount,
    const int32_t* sessionDurationMinutes, VSSDKPresentationContextProvider* oauthPresentationContextProvider,
    VornikError** error) {
  return guarded(error, [&] {
    return new VSSDKB2BOAuthStartParameters(
        std::make_shared<const oauth::B2BOAuthStartParameters>(
            optionalText(loginRedirectUrl), optionalText(signupRedirectUrl), optionalText(organizationId),
            optionalText(organizationSlug), scopesFrom(customScopes, customScopesCount),
            paramsFrom(providerParamKeys, providerParamValues, providerParamsCount),
            minutesFrom(sessionDurationMinutes),
            presenterOf(oauthPresentationContextProvider, &PresenterKinds::web, "oauthPresentationContextProvider")),
        keep(oauthPresentationContextProvider));
  });
}
VSSDKPresentationContextProvider* VSSDKB2BOAuthStartParameters_oauthPresentationContextProvider(
    const VSSDKB2BOAuthStartParameters* p) {
  // Borrowed, as for the plain record's provider readers.
  return quietly([&] { return requireHandle(p, "p")->oauthPresentationContextProvider.get(); });
}
const char* VSSDKB2BOAuthStartParameters_loginRedirectUrl(const VSSDKB2BOAuthStartParameters* p) {
  return quietly([&] { return optionalTextOf(requireHandle(p, "p")->value->loginRedirectUrl()); });
}
const char* VSSDKB2BOAuthStartParameters_signupRedirectUrl(const VSSDKB2BOAuthStartParameters* p) {
  return quietly([&] { return optionalTextOf(requireHandle(p, "p")->value->signupRedirectUrl()); });
}
const char* VSSDKB2BOAuthStartParameters_organizationId(const VSSDKB2BOAuthStartParameters* p) {
  return quietly([&] { return optionalTextOf(requireHandle(p, "p")->value->organizationId()); });
}
const char* VSSDKB2BOAuthStartParameters_organizationSlug(const VSSDKB2BOAuthStartParameters* p) {
  return quietly([&] { return optionalTextOf(requireHandle(p, "p")->value->organizationSlug()); });
}
bool VSSDKB2BOAuthStartParameters_sessionDurationMinutes(const VSSDKB2BOAuthStartParameters* p, int32_t* minutes) {
  return minutesOf(p, minutes);
}
int64_t VSSDKB2BOAuthStartParameters_customScopesCount(const VSSDKB2BOAuthStartParameters* p) {
  return scopesCountOf(p);
}
const char* VSSDKB2BOAuthStartParameters_customScopeAt(const VSSDKB2BOAuthStartParameters* p, size_t index) {
  return scopeOf(p, index);
}
int64_t VSSDKB2BOAuthStartParameters_providerParamsCount(const VSSDKB2BOAuthStartParameters* p) {
  return paramsCountOf(p);
}
bool VSSDKB2BOAuthStartParameters_providerParamAt(const VSSDKB2BOAuthStartParameters* p, size_t index,
                                                  const char** key, const char** value) {
  return paramOf(p, index, key, value);
}
// The caller owns the returned record; its oauth provider reader answers the same handle as this
// record's.
VSSDKOAuthStartParameters* VSSDKB2BOAuthStartParameters_toOAuthStartParameters(const VSSDKB2BOAuthStartParameters* p) {
  return plainParametersOf(p);
}

// Only the discovery redirect URL, scopes, params and web provider are taken; there is no session
// duration.
VSSDKB2BOAuthDiscoveryStartParameters*
VSSDKB2BOAuthDiscoveryStartParameters_initWithDiscoveryRedirectUrl_customScopes_providerParams_oauthPresentationContextProvider(
    const char* discoveryRedirectUrl, const char* const* customScopes, size_t customScopesCount,
    const char* const* providerParamKeys, const char* const* providerParamValues, size_t providerParamsCount,
    VSSDKPresentationContextProvider* oauthPresentationContextProvider, VornikError** error) {
  return guarded(error, [&] {
    return new VSSDKB2BOAuthDiscoveryStartParameters(
        std::make_shared<const oauth::B2BOAuthDiscoveryStartParameters>(
            optionalText(discoveryRedirectUrl), scopesFrom(customScopes, customScopesCount),
            paramsFrom(providerParamKeys, providerParamValues, providerParamsCount),
            presenterOf(oauthPresentationContextProvider, &PresenterKinds::web, "oauthPresentationContextProvider")),
        keep(oauthPresentationContextProvider));
  });
}
VSSDKPresentationContextProvider* VSSDKB2BOAuthDiscoveryStartParameters_oauthPresentationContextProvider(
    const VSSDKB2BOAuthDiscoveryStartParameters* p) {
  return quietly([&] { return requireHandle(p, "p")->oauthPresentationContextProvider.get(); });
}
const char* VSSDKB2BOAuthDiscoveryStartParameters_discoveryRedirectUrl(const VSSDKB2BOAuthDiscoveryStartParameters* p) {
  return quietly([&] { return optionalTextOf(requireHandle(p, "p")->value->discoveryRedirectUrl()); });
}
int64_t VSSDKB2BOAuthDiscoveryStartParameters_customScopesCount(const VSSDKB2BOAuthDiscoveryStartParameters* p) {
  return scopesCountOf(p);
}
const char* VSSDKB2BOAuthDiscoveryStartParameters_customScopeAt(const VSSDKB2BOAuthDiscoveryStartParameters* p,
                                                                size_t index) {
  return scopeOf(p, index);
}
int64_t VSSDKB2BOAuthDiscoveryStartParameters_providerParamsCount(const VSSDKB2BOAuthDiscoveryStartParameters* p) {
  return paramsCountOf(p);
}
bool VSSDKB2BOAuthDiscoveryStartParameters_providerParamAt(const VSSDKB2BOAuthDiscoveryStartParameters* p,
                                                           size_t index, const char** key, const char** value) {
  return paramOf(p, index, key, value);
}
VSSDKOAuthStartParameters* VSSDKB2BOAuthDiscoveryStartParameters_toOAuthStartParameters(
    const VSSDKB2BOAuthDiscoveryStartParameters* p) {
  return plainParametersOf(p);
}

// The connection id is the one required text among the start records; a null one fails the
// creation.
VSSDKB2BSSOStartParameters*
VSSDKB2BSSOStartParameters_initWithConnectionId_loginRedirectUrl_signupRedirectUrl_sessionDurationMinutes_oauthPresentationContextProvider(
    const char* connectionId, const char* loginRedirectUrl, const char* signupRedirectUrl,
    const int32_t* sessionDurationMinutes, VSSDKPresentationContextProvider* oauthPresentationContextProvider,
    VornikError** error) {
  return guarded(error, [&] {
    return new VSSDKB2BSSOStartParameters(
        std::make_shared<const oauth::B2BSSOStartParameters>(
            requireText(connectionId, "connectionId"), optionalText(loginRedirectUrl), optionalText(signupRedirectUrl),
            minutesFrom(sessionDurationMinutes),
            presenterOf(oauthPresentationContextProvider, &PresenterKinds::web, "oauthPresentationContextProvider")),
        keep(oauthPresentationContextProvider));
  });
}
VSSDKPresentationContextProvider* VSSDKB2BSSOStartParameters_oauthPresentationContextProvider(
    const VSSDKB2BSSOStartParameters* p) {
  return quietly([&] { return requireHandle(p, "p")->oauthPresentationContextProvider.get(); });
}
const char* VSSDKB2BSSOStartParameters_connectionId(const VSSDKB2BSSOStartParameters* p) {
  // The connection id is never absent, so its text is answered directly without optionalTextOf.
  return quietly([&] { return requireHandle(p, "p")->value->connectionId().c_str(); });
}
const char* VSSDKB2BSSOStartParameters_loginRedirectUrl(const VSSDKB2BSSOStartParameters* p) {
  return quietly([&] { return optionalTextOf(requireHandle(p, "p")->value->loginRedirectUrl()); });
}
const char* VSSDKB2BSSOStartParameters_signupRedirectUrl(const VSSDKB2BSSOStartParameters* p) {
  return quietly([&] { return optionalTextOf(requireHandle(p, "p")->value->signupRedirectUrl()); });
}
bool VSSDKB2BSSOStartParameters_sessionDurationMinutes(const VSSDKB2BSSOStartParameters* p, int32_t* minutes) {
  return minutesOf(p, minutes);
}
// Same conversion as the other B2B records, keeping the provider handle.
VSSDKOAuthStartParameters* VSSDKB2BSSOStartParameters_toOAuthStartParameters(const VSSDKB2BSSOStartParameters* p) {
  return plainParametersOf(p);
}

VSSDKOAuthResultClassicToken* VSSDKOAuthResultClassicToken_initWithToken(const char* token, VornikError** error) {
  // Each result creator returns a new handle with one reference that the caller owns.
  return guarded(error, [&] { return new VSSDKOAuthResult(oauth::ClassicToken(requireText(token, "token"))); });
}
VSSDKOAuthResultClassicToken* VSSDKOAuthResultClassicToken_doCopyToken(const VSSDKOAuthResultClassicToken* result,
                                                                       const char* token, VornikError** error) {
  return guarded(error, [&] {
    // Copies from a classic-token result only; any other case fails through requireCase.
    return new VSSDKOAuthResult(requireCase<oauth::ClassicToken>(result).copy(requireText(token, "token")));
  });
}
VSSDKOAuthResultIDToken* VSSDKOAuthResultIDToken_initWithToken_nonce_name(const char* token, const char* nonce,
                                                                          const char* name, VornikError** error) {
  return guarded(error, [&] {
    // Token and nonce are required; the name may be null for none.
    return new VSSDKOAuthResult(
        oauth::IDToken(requireText(token, "token"), requireText(nonce, "nonce"), optionalText(name)));
  });
}
VSSDKOAuthResultIDToken* VSSDKOAuthResultIDToken_doCopyToken_nonce_name(const VSSDKOAuthResultIDToken* result,
                                                                        const char* token, const char* nonce,
                                                                        const char* name, VornikError** error) {
  return guarded(error, [&] {
    // The source must be an ID-token result; the new token, nonce and name replace its values in
    // the copy.
    return new VSSDKOAuthResult(requireCase<oauth::IDToken>(result).copy(
        requireText(token, "token"), requireText(nonce, "nonce"), optionalText(name)));
  });
}
VSSDKOAuthResultError* VSSDKOAuthResultError_initWithMessage(const char* message, VornikError** error) {
  return guarded(error, [&] { return new VSSDKOAuthResult(oauth::Error(requireText(message, "message"))); });
}
VSSDKOAuthResultError* VSSDKOAuthResultError_doCopyMessage(const VSSDKOAuthResultError* result, const char* message,
                                                           VornikError** error) {
  return guarded(error, [&] {
    // The source must be an error result; the copy carries the new message.
    return new VSSDKOAuthResult(requireCase<oauth::Error>(result).copy(requireText(message, "message")));
  });
}

const char* VSSDKOAuthResultClassicToken_token(const VSSDKOAuthResultClassicToken* result) {
  return quietly([&]() -> const char* {
    // A result of another case gives null here and fails at requireHandle below.
    const auto* value = caseOf<oauth::ClassicToken>(result);
    return requireHandle(value, "value")->token().c_str();
  });
}
const char* VSSDKOAuthResultIDToken_token(const VSSDKOAuthResultIDToken* result) {
  return quietly([&]() -> const char* {
    const auto* value = caseOf<oauth::IDToken>(result);
    return requireHandle(value, "value")->token().c_str();
  });
}
const char* VSSDKOAuthResultIDToken_nonce(const VSSDKOAuthResultIDToken* result) {
  return quietly([&]() -> const char* {
    const auto* value = caseOf<oauth::IDToken>(result);
    return requireHandle(value, "value")->nonce().c_str();
  });
}
const char* VSSDKOAuthResultIDToken_name(const VSSDKOAuthResultIDToken* result) {
  return quietly([&]() -> const char* {
    const auto* value = caseOf<oauth::IDToken>(result);
    // The name is optional, so it goes through optionalTextOf.
    return optionalTextOf(requireHandle(value, "value")->name());
  });
}
const char* VSSDKOAuthResultError_message(const VSSDKOAuthResultError* result) {
  return quietly([&]() -> const char* {
    const auto* value = caseOf<oauth::Error>(result);
    return requireHandle(value, "value")->message().c_str();
  });
}
// Two nulls count as equal and one null as unequal; otherwise the stored results are compared by
// value.
bool VSSDKOAuthResult_isEqual(const VSSDKOAuthResult* a, const VSSDKOAuthResult* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return quietly([&] { return requireHandle(a, "a")->value == requireHandle(b, "b")->value; });
}
// Hash of the stored result through oauth::hash, computed on the same value that isEqual compares.
int32_t VSSDKOAuthResult_hash(const VSSDKOAuthResult* result) {
  return quietly([&]() -> int32_t {
    return quietly([&] { return oauth::hash(requireHandle(result, "result")->value); });
  });
}
char* VSSDKOAuthResult_description(const VSSDKOAuthResult* result) {
  // The text is a new copy made by copyText, not borrowed from the result.
  return quietly([&]() -> char* { return copyText(oauth::toString(requireHandle(result, "result")->value)); });
}
char* VSSDKOAuthResult_encodeToJson(const VSSDKOAuthResult* result) {
  return quietly([&]() -> char* {
    // A null handle answers null before encoding is tried.
    return result == nullptr ? nullptr
                             : copyText(serialization::Json::defaults().encodeToString(oauth::oauthResultSerializer(),
                                                                                       requireHandle(result, "result")->value));
  });
}

// The helper is stateless: its handle only has to be there.
char* VSSDKJsonSerDeHelper_encodeOAuthResultData(const VSSDKJsonSerDeHelper* helper, const VSSDKOAuthResult* data,
                                                 VornikError** error) {
  // The helper is stateless, so a fresh JsonSerDeHelper is used and the handle is only checked for
  // presence.
  return guarded(error, [&] {
    requireHandle(helper, "helper");
    return copyText(utils::JsonSerDeHelper().encodeOAuthResult(requireHandle(data, "data")->value));
  });
}

bool VSSDKJsonSerDeHelper_decodeOAuthProviderTypeData(const VSSDKJsonSerDeHelper* helper, const char* data,
                                                      VSSDKOAuthProviderType* type, VornikError** error) {
  // The decoded value is written only after decoding succeeds; on failure *type stays as it was.
  return guarded(error, [&] {
    requireHandle(helper, "helper");
    requireHandle(type, "type");
    *type = static_cast<VSSDKOAuthProviderType>(utils::JsonSerDeHelper().decodeOAuthProviderType(requireText(data, "data")));
    return true;
  });
}

// Builds the platform's own provider from a required package name and encryption client.
VSSDKOAuthProvider* VSSDKOAuthProvider_initWithPackageName_encryptionClient(const char* packageName,
                                                                          VSSDKVornikEncryptionClient* encryptionClient,
                                                                          VornikError** error) {
  return guarded(error, [&] {
    return make<VSSDKIOAuthProvider>(std::shared_ptr<oauth::IOAuthProvider>(std::make_shared<oauth::OAuthProvider>(
        requireText(packageName, "packageName"), requireHandle(encryptionClient, "encryptionClient")->value)));
  });
}

bool VSSDKIOAuthProvider_isSupported(const VSSDKIOAuthProvider* provider) {
  // A null provider handle goes through requireHandle inside quietly, so no provider is asked.
  return quietly([&] { return requireHandle(provider, "provider")->value->isSupported(); });
}

void VSSDKIOAuthProvider_getOAuthTokenParameters_pkceClient_dispatchers_type_baseUrl_publicTokenInfo_completionHandler(
    VSSDKIOAuthProvider* provider, const VSSDKOAuthStartParameters* parameters, VSSDKPKCEClient* pkceClient,
    const VSSDKVornikDispatchers* dispatchers, VSSDKOAuthProviderType type, const char* baseUrl,
    const VSSDKPublicTokenInfo* publicTokenInfo, VSSDKObjectCompletion completion, void* context) {
  // Argument checks and the call that makes the task run inside the lambda passed to startAsync,
  // and the provider is retained there so the task keeps it alive.
  startAsync(
      completion, context,
      [&](auto deliver) {
      // keep moves into deliverResult, which holds it until the completion runs.
      auto keep = Ref<VSSDKIOAuthProvider>::retain(requireHandle(provider, "provider"));
      // Every handle and the base URL are required; the C provider type is range-checked by
      // providerTypeFrom before the call.
      auto task = keep->value->getOAuthToken(
          requireHandle(parameters, "parameters")->value, requireHandle(pkceClient, "pkceClient")->value,
          requireHandle(dispatchers, "dispatchers")->value, providerTypeFrom(type), requireText(baseUrl, "baseUrl"),
          requireHandle(publicTokenInfo, "publicTokenInfo")->value);
        deliverResult(std::move(keep), std::move(task), deliver);
      },
      static_cast<void*>(nullptr));
}

void VSSDKIOAuthProvider_startBrowserFlowUrl_parameters_dispatchers_completionHandler(
    VSSDKIOAuthProvider* provider, const char* url, const VSSDKOAuthStartParameters* parameters,
    const VSSDKVornikDispatchers* dispatchers, VSSDKObjectCompletion completion, void* context) {
  startAsync(
      completion, context,
      [&](auto deliver) {
      // Same shape as getOAuthToken: retain the provider, check arguments, start the task and
      // deliver its result.
      auto keep = Ref<VSSDKIOAuthProvider>::retain(requireHandle(provider, "provider"));
      auto task = keep->value->startBrowserFlow(requireText(url, "url"), requireHandle(parameters, "parameters")->value,
                                                    requireHandle(dispatchers, "dispatchers")->value);
        deliverResult(std::move(keep), std::move(task), deliver);
      },
      static_cast<void*>(nullptr));
}

VSSDKOAuthException* VSSDKOAuthException_initWithCause(VornikException* cause) {
  // A null cause gives an exception without one; a non-null handle is unwrapped to its exception
  // first.
  return quietly([&] { return newFailure<oauth::OAuthException>(cause == nullptr ? nullptr : exceptionOf(requireHandle(cause, "cause"))); });
}
VornikException* VSSDKOAuthUnsupportedError_init(void) {
  // Each of these returns a new failure object of the named OAuth error type, without a cause.
  return quietly([] { return newFailure<oauth::OAuthUnsupportedError>(); });
}
VornikException* VSSDKInvalidAuthorizationCredential_init(void) {
  return quietly([] { return newFailure<oauth::InvalidAuthorizationCredential>(); });
}
VornikException* VSSDKMissingAuthorizationCredentialIDToken_init(void) {
  return quietly([] { return newFailure<oauth::MissingAuthorizationCredentialIDToken>(); });
}

}  // extern "C"
