/*
 * Exposes the networking layer to a C host in both directions. Host callback tables are wrapped in
 * C++ adapters for response middleware, authentication state management, DFP and CAPTCHA
 * providers, networking-client subclasses and HTTP client suppliers. Each adapter keeps its table
 * in a HostTable and turns a host callback into a coroutine step with awaitHost, so C++ code can
 * co_await the host's answer. The extern C entry points check their arguments, start C++
 * coroutines with startOnIo, and return results through completion functions as JSON text or as
 * handles. Authentication state is shared through StateFlow objects that both sides can read, set
 * and observe.
 */
#include "vornik/shared/export/VSSDKNetworking.h"

#include <cstdlib>

#include "vornik/platform/net/HttpEngine.h"
#include "vornik/shared/common/data/BootstrapResponse.h"
#include "vornik/shared/common/data/DFPConfiguration.h"
#include "vornik/shared/common/dfp/DFPPAInterceptor.h"
#include "vornik/shared/common/dfp/DFPProviders.h"
#include "vornik/shared/common/networking/VornikHttpClient.h"
#include "vornik/shared/common/networking/VornikNetworkingClient.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/export/CApiAsync.h"
#include "vornik/shared/ios/dfp/CAPTCHAProviderImpl.h"
#include "vornik/shared/ios/dfp/DFPProviderImpl.h"
#include "vornik/shared/export/Handles.h"
#include "vornik/platform/foundation/NoDestructor.h"

using namespace vornik::sdk;
using namespace vornik::sdk::capi;
using vornik::sdk::serialization::JsonElement;

// The middleware, the session manager and the HTTP client are held through shared_ptr, so a handle
// and any C++ user of it share one object.
VSSDK_DEFINE_HANDLE(VSSDKVornikNetworkResponseMiddleware, std::shared_ptr<networking::VornikNetworkResponseMiddleware>);
VSSDK_DEFINE_HANDLE(VSSDKVornikAuthenticationStateManager, std::shared_ptr<VornikAuthenticationStateManager>);
VSSDK_DEFINE_HANDLE(VSSDKApiFactory, networking::ApiFactory);
// Calls made through the C interface always carry JsonElement payloads, which JsonValueSerializer
// passes through unchanged.
VSSDK_DEFINE_HANDLE(VSSDKApiCall, networking::ApiCall<JsonElement>);
VSSDK_DEFINE_HANDLE(VSSDKDFPConfiguration, data::DFPConfiguration);
VSSDK_DEFINE_HANDLE(VSSDKHttpClient, std::shared_ptr<networking::HttpClient>);

using StateValue = std::shared_ptr<const data::AuthenticationState>;
using StateFlow = vornik::platform::async::StateFlow<StateValue>;

// A state handle holds a shared pointer to an immutable state, so several handles can point at one
// state; VSSDKAuthenticationState_isEqual compares those pointers.
VSSDK_DEFINE_HANDLE(VSSDKAuthenticationState, StateValue);

// A flow made through the C interface; the state manager's flow is one of these.
struct VSSDKAuthenticationStateFlow final : Object {
  // The flow starts with the given value, and a null value means there is no state yet.
  explicit VSSDKAuthenticationStateFlow(StateValue initial)
      : Object("VSSDKAuthenticationStateFlow"), flow(std::move(initial)) {}
  // It is read with value(), replaced with setValue() and observed with subscribe() by the
  // functions below.
  StateFlow flow;
};

// Cancelled at the latest when the last reference goes.
struct VSSDKAuthenticationStateSubscription final : Object {
  explicit VSSDKAuthenticationStateSubscription(StateFlow::Subscription subscription)
      : Object("VSSDKAuthenticationStateSubscription"), subscription(std::move(subscription)) {}
  // Serializes isActive against cancel, which moves the subscription out of this object.
  std::mutex mutex;
  StateFlow::Subscription subscription;
};

namespace {

// Rejects any value outside 0..count-1 before casting, so a bad value from the host throws instead
// of becoming an undefined mode. The cast keeps the numeric value, so the C and C++ enumerators
// must be listed in the same order.
data::DFPProtectedAuthMode dfpProtectedAuthModeFrom(VSSDKDFPProtectedAuthMode mode) {
  if (!isEnumValue(mode, VSSDKDFPProtectedAuthMode_count)) {
    throw vornik::platform::InvalidArgumentException(std::string("Unknown DFPProtectedAuthMode"));
  }
  return static_cast<data::DFPProtectedAuthMode>(mode);
}

// Hands a JSON answer to a text completion in its compact form; a failure to write it fails the call.
template <class Deliver>
void deliverJsonText(const Deliver& deliver, const std::optional<JsonElement>& value,
                     std::exception_ptr failure) noexcept {
  std::string text;
  // Text is made only for a successful call that has a value. A call with no failure and no value
  // delivers NULL text.
  if (!failure && value) {
    try {
      // If dump throws, that exception becomes the call's failure, so the host gets an error
      // rather than partial text.
      text = value->dump();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // The pointer refers to the local text, so it is valid only while deliver runs.
  deliver(failure, !failure && value ? text.c_str() : nullptr);
}

// Payloads of the C interface are JSON values, read and written as they are.
class JsonValueSerializer final : public serialization::Serializer<JsonElement> {
 public:
  // A single instance that is never destroyed, so API calls that reference it can still use it
  // during shutdown.
  static const JsonValueSerializer& instance() {
    static const vornik::platform::NoDestructor<JsonValueSerializer> serializer;
    return *serializer;
  }
  std::string_view serialName() const override { return "JsonElement"; }
  // Both directions return the element unchanged, so JSON reaches the host with no typed model in
  // between.
  JsonElement encode(const JsonElement& value, const serialization::Json&) const override { return value; }
  JsonElement decode(const JsonElement& element, const serialization::Json&) const override { return element; }
};


// Adapts the host's middleware callback table. Each hook hands its data to the host and suspends
// until the host calls the completion.
class CMiddleware final : public networking::VornikNetworkResponseMiddleware {
 public:
  explicit CMiddleware(const VSSDKVornikNetworkResponseMiddlewareCallbacks& table) : table_(table) {}

  asio::awaitable<std::exception_ptr> onError(const networking::ResponseException& exception) override {
    // The handle adopts the new exception object, so the local reference is dropped when this
    // coroutine ends. The host has to retain the object if it needs it after that.
    auto handle = Ref<VornikException>::adopt(newException(exception.toExceptionPtr()));
    // The lambda captures the table by raw pointer. The pointer stays valid while this middleware,
    // which owns table_, is alive.
    const auto* table = &*table_;
    // The host finishes with the failure that the request raises; finishing with a value is a
    // mistake that becomes an illegal-state failure of the request.
    std::exception_ptr failure;
    try {
      co_await awaitHost([table, &handle](VSSDKHostCompletion* completion) {
        table->onError(table->context, handle.get(), completion);
      });
      failure = std::make_exception_ptr(vornik::platform::IllegalStateException(
          std::string("The host's middleware finished onError without a failure")));
    } catch (...) {
      failure = std::current_exception();
    }
    // The failure is returned rather than thrown, because onError reports its outcome through its
    // result.
    co_return failure;
  }

  asio::awaitable<void> onSuccess(std::any data) override {
    // A payload that is not a JsonElement is sent as the JSON text null, so the host always
    // receives parseable JSON.
    const auto* payload = std::any_cast<JsonElement>(&data);
    const std::string text = payload != nullptr ? payload->dump() : "null";
    const auto* table = &*table_;
    // text is a local in the coroutine frame, so the reference captured here stays valid across
    // the suspension.
    co_await awaitHost([table, &text](VSSDKHostCompletion* completion) {
      table->onSuccess(table->context, text.c_str(), completion);
    });
  }

 private:
  HostTable<VSSDKVornikNetworkResponseMiddlewareCallbacks> table_;
};

// A host context alone, held by HostTable, which releases it once the last user is gone.
struct HostContext {
  // The host's pointer; it is handed back to the host unchanged.
  void* context;
  // May be NULL. It is called with context once the HostTable holding it lets go.
  void (*releaseContext)(void* context);
};

// A state made by the host: its context, released once the state is gone.
class CAuthenticationState final : public data::AuthenticationState {
 public:
  explicit CAuthenticationState(const HostContext& host) : host_(host) {}
  // Only states built by VSSDKAuthenticationState_initWithContext_releaseContext are of this type,
  // and only they expose a context.
  void* context() const { return host_->context; }

 private:
  HostTable<HostContext> host_;
};

// Adapts the host's authentication state manager. The current token is read synchronously, while
// revoke and update suspend until the host completes them.
class CSessionManager final : public VornikAuthenticationStateManager {
 public:
  // `flow` is the host's flow (retained), or null for one of the manager's own.
  CSessionManager(const VSSDKVornikAuthenticationStateManagerCallbacks& table, Ref<VSSDKAuthenticationStateFlow> flow)
      : table_(table),
        flow_(flow ? std::move(flow) : Ref<VSSDKAuthenticationStateFlow>::adopt(new VSSDKAuthenticationStateFlow(nullptr))) {}

  // C++ observers and C callers of the flow accessor both reach this one StateFlow, so they see
  // the same values.
  StateFlow& authenticationStateFlow() override { return flow_->flow; }
  // Returns a borrowed pointer that stays valid while this manager holds flow_.
  VSSDKAuthenticationStateFlow* flowHandle() const { return flow_.get(); }
  std::optional<std::string> currentSessionToken() const override {
    // The host gives up ownership of the returned string, and it is released with std::free after
    // being copied. The host must therefore allocate it in a way that free accepts.
    char* token = table_->currentSessionToken(table_->context);
    // NULL means there is no session token.
    if (token == nullptr) return std::nullopt;
    std::string result(token);
    std::free(token);
    return result;
  }
  asio::awaitable<void> revoke() override {
    const auto* table = &*table_;
    co_await awaitHost([table](VSSDKHostCompletion* completion) { table->revoke(table->context, completion); });
  }
  asio::awaitable<void> update(std::any response) override {
    const auto* payload = std::any_cast<JsonElement>(&response);
    // As in the middleware, a response that is not JSON is sent as null, and text lives in the
    // coroutine frame until the host completes.
    const std::string text = payload != nullptr ? payload->dump() : "null";
    const auto* table = &*table_;
    co_await awaitHost([table, &text](VSSDKHostCompletion* completion) {
      table->update(table->context, text.c_str(), completion);
    });
  }

 private:
  HostTable<VSSDKVornikAuthenticationStateManagerCallbacks> table_;
  const Ref<VSSDKAuthenticationStateFlow> flow_;
};

// Adapts the host's DFP provider callbacks into the C++ provider interface.
class CDfpProvider final : public dfp::DFPProvider {
 public:
  explicit CDfpProvider(const VSSDKDFPProviderCallbacks& table) : table_(table) {}
  asio::awaitable<std::string> getTelemetryId() override {
    const auto* table = &*table_;
    HostValue value = co_await awaitHost(
        [table](VSSDKHostCompletion* completion) { table->getTelemetryId(table->context, completion); });
    // The host must complete with text. The callback name is passed to textOf along with the
    // value.
    co_return textOf(value, "getTelemetryId");
  }

 private:
  HostTable<VSSDKDFPProviderCallbacks> table_;
};

class CCaptchaProvider final : public dfp::CAPTCHAProvider {
 public:
  explicit CCaptchaProvider(const VSSDKCAPTCHAProviderCallbacks& table) : table_(table) {}
  // Synchronous. The host answers directly, without a completion.
  bool isConfigured() const override { return table_->isConfigured(table_->context); }
  asio::awaitable<std::string> getCAPTCHAToken() override {
    const auto* table = &*table_;
    HostValue value = co_await awaitHost(
        [table](VSSDKHostCompletion* completion) { table->getCAPTCHAToken(table->context, completion); });
    co_return textOf(value, "getCAPTCHAToken");
  }
  asio::awaitable<void> initialize(std::string siteKey) override {
    const auto* table = &*table_;
    // siteKey is a coroutine parameter held in the frame, so its c_str() stays valid until the
    // host completes.
    co_await awaitHost([table, &siteKey](VSSDKHostCompletion* completion) {
      table->initialize(table->context, siteKey.c_str(), completion);
    });
  }

 private:
  HostTable<VSSDKCAPTCHAProviderCallbacks> table_;
};

// Subclasses the C++ client so that the host supplies the middleware and the session refresh. All
// other behaviour, such as requests, bootstrap and the session job, comes from
// VornikNetworkingClient.
class CNetworkingClient final : public networking::VornikNetworkingClient {
 public:
  CNetworkingClient(std::shared_ptr<const data::VornikClientConfigurationInternal> configuration,
                    std::shared_ptr<const data::VornikDispatchers> dispatchers,
                    std::shared_ptr<VornikAuthenticationStateManager> sessionManager,
                    const VSSDKVornikNetworkingClientCallbacks& table)
      : VornikNetworkingClient(std::move(configuration), std::move(dispatchers), std::move(sessionManager)),
        table_(table) {}

  // The host's middleware handle, retained for as long as the caller uses it.
  Ref<VSSDKVornikNetworkResponseMiddleware> middlewareHandle() {
    // The host answers with a handle it keeps. Retaining it here lets the caller use it regardless
    // of what the host does next.
    VSSDKVornikNetworkResponseMiddleware* handle = table_->middleware(table_->context);
    if (handle == nullptr) {
      throw vornik::platform::IllegalStateException(std::string("The host's middleware callback answered NULL"));
    }
    return Ref<VSSDKVornikNetworkResponseMiddleware>::retain(handle);
  }

  std::shared_ptr<networking::VornikNetworkResponseMiddleware> middleware() override {
    // The shared_ptr is copied out before the temporary Ref is dropped, so the middleware object
    // stays alive through the copy.
    return middlewareHandle()->value;
  }

  asio::awaitable<std::chrono::system_clock::time_point> updateSessionAndReturnExpiration() override {
    const auto* table = &*table_;
    HostValue value = co_await awaitHost([table](VSSDKHostCompletion* completion) {
      table->updateSessionAndReturnExpiration(table->context, completion);
    });
    // The host completes with an instant, which is converted to a time_point.
    co_return instantOf(value, "updateSessionAndReturnExpiration");
  }

 private:
  HostTable<VSSDKVornikNetworkingClientCallbacks> table_;
};


// Runs the host's request block once and turns its completion into a typed response.
asio::awaitable<data::VornikDataResponse<JsonElement>> runRequestBlock(VSSDKRequestBlock block, void* blockContext) {
  HostValue value =
      co_await awaitHost([block, blockContext](VSSDKHostCompletion* completion) { block(blockContext, completion); });
  // The host must complete the block with a VSSDKVornikDataResponse handle; any other value fails
  // the request.
  auto response = handleOf<VSSDKVornikDataResponse>(value, "a request block");
  co_return data::VornikDataResponse<JsonElement>(response->value);
}

// The host's suppliers of an HTTP client, shared by the two supplier functions.
class CSuppliers {
 public:
  explicit CSuppliers(const VSSDKHttpClientSuppliers& table) : table_(table) {}
  // Asks the host for the current session token asynchronously.
  asio::awaitable<std::optional<std::string>> sessionToken() const {
    const auto* table = &*table_;
    HostValue value = co_await awaitHost(
        [table](VSSDKHostCompletion* completion) { table->getSessionToken(table->context, completion); });
    // A completion with no value means there is no token, and it becomes nullopt. Any other value
    // must be text.
    if (std::holds_alternative<std::monostate>(value)) co_return std::nullopt;
    co_return textOf(value, "getSessionToken");
  }
  data::DFPConfiguration dfpConfiguration() const {
    // Synchronous. A NULL answer falls back to DFP disabled in OBSERVATION mode.
    VSSDKDFPConfiguration* configuration = table_->getDfpConfiguration(table_->context);
    if (configuration == nullptr) return data::DFPConfiguration(false, data::DFPProtectedAuthMode::OBSERVATION);
    // The retain is balanced when the temporary Ref dies at the end of the statement. The
    // configuration is returned as a copy, so the host's handle is left as it was.
    return Ref<VSSDKDFPConfiguration>::retain(configuration)->value;
  }

 private:
  HostTable<VSSDKHttpClientSuppliers> table_;
};

// The host's block context, given back through its release function when the last holder (the
// call's completion handler) is gone: the call is answered only once its work ended, so the block
// is never called again by then.
class BlockContext {
 public:
  // release may be NULL, in which case nothing is released.
  BlockContext(void* context, void (*release)(void* context)) noexcept : context_(context), release_(release) {}
  ~BlockContext() {
    if (release_ != nullptr) release_(context_);
  }
  // Not copyable, so the release runs only once. Holders share it through a shared_ptr instead.
  BlockContext(const BlockContext&) = delete;
  BlockContext& operator=(const BlockContext&) = delete;

 private:
  void* context_;
  void (*release_)(void* context);
};

// Like runRequestBlock, but accepts any handle object. The retry path uses it and passes the
// object back untyped.
asio::awaitable<Ref<Object>> runObjectBlock(VSSDKRequestBlock block, void* blockContext) {
  HostValue value =
      co_await awaitHost([block, blockContext](VSSDKHostCompletion* completion) { block(blockContext, completion); });
  co_return handleOf<Object>(value, "a request block");
}

}  // namespace

// Ties the C++ client to the handles it was built from. Retaining them keeps the configuration,
// dispatchers and session manager handles alive for as long as the client handle lives.
struct VSSDKVornikNetworkingClient final : Object {
  VSSDKVornikNetworkingClient(std::shared_ptr<CNetworkingClient> client)
      : Object("VSSDKVornikNetworkingClient"),
        client(std::move(client)),
        apiFactory(Ref<VSSDKApiFactory>::adopt(make<VSSDKApiFactory>(this->client->apiFactory()))) {}
  const std::shared_ptr<CNetworkingClient> client;
  const Ref<VSSDKApiFactory> apiFactory;
  // Set by the constructor function after construction. These three handles are retained there and
  // not read again in this file.
  Ref<VSSDKVornikClientConfigurationInternal> configuration;
  Ref<VSSDKVornikDispatchers> dispatchers;
  Ref<VSSDKVornikAuthenticationStateManager> sessionManager;
};

extern "C" {

int64_t VSSDKVornikNetworkingClientCompanion_HEARTBEAT_INTERVAL_MS(void) {
  return networking::VornikNetworkingClient::HEARTBEAT_INTERVAL_MS;
}

const char* VSSDKDFPProtectedAuthMode_name(VSSDKDFPProtectedAuthMode value) {
  // Out-of-range values give NULL. Otherwise the C++ name table is indexed by the numeric value
  // that was just checked.
  return quietly([&]() -> const char* {
    if (!isEnumValue(value, VSSDKDFPProtectedAuthMode_count)) return nullptr;
    return data::EnumTraits<data::DFPProtectedAuthMode>::names[static_cast<std::size_t>(value)].data();
  });
}

VSSDK_DEFINE_ENUM_JSON_FORMS(VSSDKDFPProtectedAuthMode, data::DFPProtectedAuthMode)

bool VSSDKHttpEngine_setExtraCaFile(const char* path, VornikError** error) {
  // A NULL path is passed as nullopt; any other path becomes a filesystem path on the shared
  // engine.
  return guarded(error, [&] {
    vornik::platform::net::HttpEngine::shared().setExtraCaFile(
        path == nullptr ? std::nullopt : std::optional<std::filesystem::path>(path));
    return true;
  });
}

VSSDKVornikNetworkResponseMiddleware* VSSDKVornikNetworkResponseMiddleware_initWithCallbacks(
    const VSSDKVornikNetworkResponseMiddlewareCallbacks* callbacks, VornikError** error) {
  return guarded(error, [&] {
    // Required callbacks are checked at creation, so a missing one fails here instead of at the
    // first response.
    const auto& table = requireTable(callbacks);
    requireCallback(reinterpret_cast<const void*>(table.onError), "onError");
    requireCallback(reinterpret_cast<const void*>(table.onSuccess), "onSuccess");
    // The table is copied into the adapter, so the host's struct need not outlive this call.
    return make<VSSDKVornikNetworkResponseMiddleware>(std::make_shared<CMiddleware>(table));
  });
}

VSSDKVornikAuthenticationStateManager* VSSDKVornikAuthenticationStateManager_initWithCallbacks(
    const VSSDKVornikAuthenticationStateManagerCallbacks* callbacks, VornikError** error) {
  return guarded(error, [&] {
    const auto& table = requireTable(callbacks);
    requireCallback(reinterpret_cast<const void*>(table.currentSessionToken), "currentSessionToken");
    requireCallback(reinterpret_cast<const void*>(table.revoke), "revoke");
    requireCallback(reinterpret_cast<const void*>(table.update), "update");
    // The flow callback is optional. When it is given, the flow it returns is retained and shared.
    // When it is absent, CSessionManager makes its own flow that starts with no state.
    Ref<VSSDKAuthenticationStateFlow> flow;
    if (table.authenticationStateFlow != nullptr) {
      flow = Ref<VSSDKAuthenticationStateFlow>::retain(table.authenticationStateFlow(table.context));
    }
    return make<VSSDKVornikAuthenticationStateManager>(std::make_shared<CSessionManager>(table, std::move(flow)));
  });
}

VSSDKAuthenticationStateFlow* VSSDKVornikAuthenticationStateManager_authenticationStateFlow(
    const VSSDKVornikAuthenticationStateManager* manager) {
  if (manager == nullptr) return nullptr;
  return quietly([&]() -> VSSDKAuthenticationStateFlow* {
    // Only managers built from host callbacks carry a flow handle. For any other manager the cast
    // yields null, and requireHandle fails inside quietly.
    const auto* own = dynamic_cast<const CSessionManager*>(requireHandle(manager, "manager")->value.get());
    return requireHandle(own, "own")->flowHandle();
  });
}

VSSDKAuthenticationState* VSSDKAuthenticationState_initWithContext_releaseContext(void* context,
                                                                                void (*releaseContext)(void* context)) {
  return quietly([&] {
    // The state takes the host context and hands it to releaseContext once the last pointer to the
    // state is gone.
    return make<VSSDKAuthenticationState>(StateValue(std::make_shared<CAuthenticationState>(HostContext{context, releaseContext})));
  });
}

void* VSSDKAuthenticationState_context(const VSSDKAuthenticationState* state) {
  if (state == nullptr) return nullptr;
  return quietly([&]() -> void* {
    // Only host-made states pass the cast. Any other state fails here instead of returning a
    // context.
    const auto* own = dynamic_cast<const CAuthenticationState*>(requireHandle(state, "state")->value.get());
    return requireHandle(own, "own")->context();
  });
}

bool VSSDKAuthenticationState_isEqual(const VSSDKAuthenticationState* a, const VSSDKAuthenticationState* b) {
  return quietly([&] {
    // Equality is identity of the shared state: two handles wrapping one state are equal, and two
    // NULL arguments are equal.
    return (a == nullptr ? nullptr : requireHandle(a, "a")->value.get()) == (b == nullptr ? nullptr : requireHandle(b, "b")->value.get());
  });
}

VSSDKAuthenticationStateFlow* VSSDKAuthenticationStateFlow_initWithValue(VSSDKAuthenticationState* value) {
  // The new flow is returned with one reference owned by the caller. A NULL value starts the flow
  // with no state.
  return quietly([&] { return new VSSDKAuthenticationStateFlow(value == nullptr ? nullptr : requireHandle(value, "value")->value); });
}

VSSDKAuthenticationState* VSSDKAuthenticationStateFlow_value(const VSSDKAuthenticationStateFlow* flow) {
  return quietly([&]() -> VSSDKAuthenticationState* {
    if (flow == nullptr) return nullptr;
    // value() gives the current state, which may be null.
    StateValue value = requireHandle(flow, "flow")->flow.value();
    // No state gives NULL rather than a handle that wraps null. A state gives a new handle owned
    // by the caller.
    return value == nullptr ? nullptr : make<VSSDKAuthenticationState>(std::move(value));
  });
}

void VSSDKAuthenticationStateFlow_setValue(VSSDKAuthenticationStateFlow* flow, VSSDKAuthenticationState* value) {
  quietly([&] {
    // A NULL flow is ignored, and a NULL value sets the flow to no state.
    if (flow != nullptr) requireHandle(flow, "flow")->flow.setValue(value == nullptr ? nullptr : requireHandle(value, "value")->value);
  });
}

VSSDKAuthenticationStateSubscription* VSSDKAuthenticationStateFlow_subscribeObserver(
    VSSDKAuthenticationStateFlow* flow, VSSDKAuthenticationStateObserver observer, void* context,
    void (*releaseContext)(void* context), VornikError** error) {
  return guarded(error, [&] {
    auto* checked = requireHandle(flow, "flow");
    requireCallback(reinterpret_cast<const void*>(observer), "observer");
    // The host context is held in a HostTable shared with the observer lambda, so it is released
    // once the subscription has dropped the observer.
    auto holder = std::make_shared<HostTable<HostContext>>(HostContext{context, releaseContext});
    auto subscription = checked->flow.subscribe(
        vornik::platform::dispatch::ioDispatcher(), [observer, holder = std::move(holder)](const StateValue& value) {
          Ref<VSSDKAuthenticationState> state;
          // Each delivery wraps the state in a fresh handle, which is released when the observer
          // returns; the observer must retain it to keep it. With no state, the observer receives
          // NULL.
          if (value != nullptr) state = Ref<VSSDKAuthenticationState>::adopt(make<VSSDKAuthenticationState>(value));
          observer((*holder)->context, state.get());
        });
    // The caller owns the returned subscription. Cancelling it, or dropping its last reference,
    // ends the deliveries.
    return new VSSDKAuthenticationStateSubscription(std::move(subscription));
  });
}

void VSSDKAuthenticationStateSubscription_cancel(VSSDKAuthenticationStateSubscription* subscription) {
  quietly([&] {
    if (subscription == nullptr) return;
    // The subscription is moved out under the lock and cancelled outside it: cancel waits for a
    // running call, which may itself ask isActive.
    auto* checked = requireHandle(subscription, "subscription");
    StateFlow::Subscription ending;
    {
      std::lock_guard lock(checked->mutex);
      ending = std::move(checked->subscription);
    }
    ending.cancel();
  });
}

bool VSSDKAuthenticationStateSubscription_isActive(VSSDKAuthenticationStateSubscription* subscription) {
  if (subscription == nullptr) return false;
  return quietly([&]() -> bool {
    auto* checked = requireHandle(subscription, "subscription");
    // Takes the same lock that cancel uses while moving the subscription out, so the two cannot
    // interleave.
    std::lock_guard lock(checked->mutex);
    return checked->subscription.isActive();
  });
}

VSSDKDFPProvider* VSSDKDFPProvider_initWithCallbacks(const VSSDKDFPProviderCallbacks* callbacks, VornikError** error) {
  return guarded(error, [&] {
    const auto& table = requireTable(callbacks);
    requireCallback(reinterpret_cast<const void*>(table.getTelemetryId), "getTelemetryId");
    return make<VSSDKDFPProvider>(std::make_shared<CDfpProvider>(table));
  });
}

void VSSDKDFPProvider_getTelemetryIdWithCompletionHandler(VSSDKDFPProvider* provider, VSSDKTextCompletion completion,
                                                          void* context) {
  startAsync(
      completion, context,
      [&](auto deliver) {
        // keep retains the provider until the completion runs, so the host may release its handle
        // before the token arrives.
        auto keep = Ref<VSSDKDFPProvider>::retain(requireHandle(provider, "provider"));
        startOnIo(keep->value->getTelemetryId(),
                  [keep, deliver](std::optional<std::string> value, std::exception_ptr failure) {
                    // The token text is lent only for the duration of the call. NULL is passed
                    // when the call failed.
                    deliver(failure, value ? value->c_str() : nullptr);
                  });
      },
      nullptr);
}

VSSDKCAPTCHAProviderImpl* VSSDKCAPTCHAProviderImpl_init(void) {
  // Wraps the built-in CAPTCHA provider in the same handle type that host-backed providers use.
  return quietly([] { return make<VSSDKCAPTCHAProvider>(std::make_shared<dfp::CAPTCHAProviderImpl>()); });
}

VSSDKDFPProviderImpl* VSSDKDFPProviderImpl_initWithPublicToken_dfppaDomain(const char* publicToken,
                                                                         const char* dfppaDomain, VornikError** error) {
  return guarded(error, [&] {
    // Both texts must be non-NULL. requireText rejects NULL before the provider is constructed.
    return make<VSSDKDFPProvider>(std::make_shared<dfp::DFPProviderImpl>(requireText(publicToken, "publicToken"),
                                                                         requireText(dfppaDomain, "dfppaDomain")));
  });
}

VSSDKCAPTCHAProvider* VSSDKCAPTCHAProvider_initWithCallbacks(const VSSDKCAPTCHAProviderCallbacks* callbacks,
                                                             VornikError** error) {
  return guarded(error, [&] {
    const auto& table = requireTable(callbacks);
    // All three callbacks are required, including the synchronous isConfigured.
    requireCallback(reinterpret_cast<const void*>(table.isConfigured), "isConfigured");
    requireCallback(reinterpret_cast<const void*>(table.getCAPTCHAToken), "getCAPTCHAToken");
    requireCallback(reinterpret_cast<const void*>(table.initialize), "initialize");
    return make<VSSDKCAPTCHAProvider>(std::make_shared<CCaptchaProvider>(table));
  });
}

bool VSSDKCAPTCHAProvider_isConfigured(VSSDKCAPTCHAProvider* provider) {
  return quietly([&] { return requireHandle(provider, "provider")->value->isConfigured(); });
}

void VSSDKCAPTCHAProvider_getCAPTCHATokenWithCompletionHandler(VSSDKCAPTCHAProvider* provider,
                                                              VSSDKTextCompletion completion, void* context) {
  startAsync(
      completion, context,
      [&](auto deliver) {
        // The provider is retained until the completion runs, as in the telemetry call.
        auto keep = Ref<VSSDKCAPTCHAProvider>::retain(requireHandle(provider, "provider"));
        startOnIo(keep->value->getCAPTCHAToken(),
                  [keep, deliver](std::optional<std::string> value, std::exception_ptr failure) {
                    deliver(failure, value ? value->c_str() : nullptr);
                  });
      },
      nullptr);
}

void VSSDKCAPTCHAProvider_initializeSiteKey_completionHandler(VSSDKCAPTCHAProvider* provider, const char* siteKey,
                                                             VSSDKVoidCompletion completion, void* context) {
  startAsync(completion, context, [&](auto deliver) {
    auto keep = Ref<VSSDKCAPTCHAProvider>::retain(requireHandle(provider, "provider"));
    // initialize takes a std::string, so the site key is copied before the coroutine starts, and
    // the host's buffer need not outlive this call.
    startOnIo(keep->value->initialize(requireText(siteKey, "siteKey")),
              [keep, deliver](std::exception_ptr failure) { deliver(failure); });
  });
}

VSSDKVornikNetworkingClient* VSSDKVornikNetworkingClient_initWithConfiguration_dispatchers_sessionManager(
    VSSDKVornikClientConfigurationInternal* configuration, VSSDKVornikDispatchers* dispatchers,
    VSSDKVornikAuthenticationStateManager* sessionManager, const VSSDKVornikNetworkingClientCallbacks* subclass,
    VornikError** error) {
  return guarded(error, [&] {
    // The host table acts as the subclass and must supply both middleware and
    // updateSessionAndReturnExpiration.
    const auto& table = requireTable(subclass);
    requireCallback(reinterpret_cast<const void*>(table.middleware), "middleware");
    requireCallback(reinterpret_cast<const void*>(table.updateSessionAndReturnExpiration),
                    "updateSessionAndReturnExpiration");
    auto* checkedConfiguration = requireHandle(configuration, "configuration");
    auto* checkedDispatchers = requireHandle(dispatchers, "dispatchers");
    auto* checkedSessionManager = requireHandle(sessionManager, "sessionManager");
    // The C++ values inside the three handles are given to the base client; the handles themselves
    // are retained on the result below.
    auto client = std::make_shared<CNetworkingClient>(checkedConfiguration->value, checkedDispatchers->value,
                                                      checkedSessionManager->value, table);
    // adopt takes the single reference made by new, and leak at the end passes it to the caller.
    auto handle = Ref<VSSDKVornikNetworkingClient>::adopt(new VSSDKVornikNetworkingClient(std::move(client)));
    handle->configuration = Ref<VSSDKVornikClientConfigurationInternal>::retain(checkedConfiguration);
    handle->dispatchers = Ref<VSSDKVornikDispatchers>::retain(checkedDispatchers);
    handle->sessionManager = Ref<VSSDKVornikAuthenticationStateManager>::retain(checkedSessionManager);
    return handle.leak();
  });
}

void VSSDKVornikNetworkingClient_requestBlock_completionHandler(VSSDKVornikNetworkingClient* client,
                                                                VSSDKRequestBlock block, void* blockContext,
                                                                void (*releaseBlockContext)(void* blockContext),
                                                                VSSDKTextCompletion completion, void* context) {
  startAsync(
      completion, context,
      [&](auto deliver) {
        // owner copies the shared_ptr, so the client stays alive until the completion runs even if
        // the host releases its handle.
        std::shared_ptr<CNetworkingClient> owner = requireHandle(client, "client")->client;
        if (block == nullptr) failNullArgument("block");
        // held is captured only by the completion handler, so releaseBlockContext runs after the
        // result has been delivered.
        auto held = std::make_shared<BlockContext>(blockContext, releaseBlockContext);
        // run is handed to request, which decides when to await the host block.
        std::function<asio::awaitable<data::VornikDataResponse<JsonElement>>()> run = [block, blockContext] {
          return runRequestBlock(block, blockContext);
        };
        startOnIo(owner->request<JsonElement>(std::move(run)),
                  [owner, deliver, held](std::optional<JsonElement> value, std::exception_ptr failure) {
                    // The answer reaches the host as compact JSON text, or as NULL with the
                    // failure.
                    deliverJsonText(deliver, value, failure);
                  });
      },
      nullptr);
}

void VSSDKVornikNetworkingClient_refreshBootStrapDataWithCompletionHandler(VSSDKVornikNetworkingClient* client,
                                                                           VSSDKObjectCompletion completion,
                                                                           void* context) {
  startAsync(
      completion, context,
      [&](auto deliver) {
        std::shared_ptr<CNetworkingClient> owner = requireHandle(client, "client")->client;
        startOnIo(owner->refreshBootStrapData(), [owner, deliver](std::optional<Result<data::BootstrapResponse>> value,
                                                                  std::exception_ptr failure) {
          // A Result that holds a failure becomes the call's failure, so the host sees thrown and
          // returned failures through one path.
          if (!failure && value && value->isFailure()) failure = value->exceptionOrNull();
          Ref<VSSDKBootstrapResponse> settings;
          if (!failure && value) {
            try {
              // getOrThrow is reached only for a successful Result. Any exception while wrapping
              // it still becomes the failure.
              settings = Ref<VSSDKBootstrapResponse>::adopt(new VSSDKBootstrapResponse(value->getOrThrow()));
            } catch (...) {
              failure = std::current_exception();
            }
          }
          // The response handle is lent for the callback only, because settings drops its
          // reference when the handler returns.
          deliver(failure, static_cast<void*>(failure ? nullptr : settings.get()));
        });
      },
      static_cast<void*>(nullptr));
}

bool VSSDKVornikNetworkingClient_startSessionUpdateJobDelay(VSSDKVornikNetworkingClient* client, int64_t delay,
                                                            VornikError** error) {
  return guarded(error, [&] {
    // The delay is passed unchanged to the base client's session job.
    requireHandle(client, "client")->client->startSessionUpdateJob(delay);
    return true;
  });
}

VSSDKApiFactory* VSSDKVornikNetworkingClient_apiFactory(VSSDKVornikNetworkingClient* client) {
  // Returns a borrowed pointer to the factory made at construction, valid while the client handle
  // lives.
  return quietly([&] { return requireHandle(client, "client")->apiFactory.get(); });
}

VSSDKDFPConfiguration* VSSDKVornikNetworkingClient_copyDfpConfiguration(VSSDKVornikNetworkingClient* client) {
  return quietly([&]() -> VSSDKDFPConfiguration* {
    // Returns a new handle holding a copy of the client's current DFP configuration.
    return make<VSSDKDFPConfiguration>(requireHandle(client, "client")->client->dfpConfiguration());
  });
}

VSSDKVornikNetworkResponseMiddleware* VSSDKVornikNetworkingClient_middleware(VSSDKVornikNetworkingClient* client) {
  return quietly([&]() -> VSSDKVornikNetworkResponseMiddleware* {
    // Borrowed from the host, which keeps its own reference.
    return requireHandle(client, "client")->client->middlewareHandle().get();
  });
}

VSSDKHttpClient* VSSDKGetVornikHttpClientFunctions_getVornikHttpClientConfiguration_getSessionToken_getDfpConfiguration(
    VSSDKVornikClientConfigurationInternal* configuration, const VSSDKHttpClientSuppliers* suppliers,
    VornikError** error) {
  return guarded(error, [&] {
    const auto& table = requireTable(suppliers);
    requireCallback(reinterpret_cast<const void*>(table.getSessionToken), "getSessionToken");
    requireCallback(reinterpret_cast<const void*>(table.getDfpConfiguration), "getDfpConfiguration");
    // One suppliers object is shared by both lambdas, so the host table lives as long as the HTTP
    // client keeps either supplier.
    auto host = std::make_shared<const CSuppliers>(table);
    return make<VSSDKHttpClient>(networking::getVornikHttpClient(
        requireHandle(configuration, "configuration")->value, [host] { return host->sessionToken(); },
        [host] { return host->dfpConfiguration(); }));
  });
}

VSSDKApiFactory* VSSDKApiFactory_initWithBaseUrl_httpClient(const char* baseUrl, VSSDKHttpClient* client,
                                                          VornikError** error) {
  return guarded(error, [&] {
    // Both the base URL and the HTTP client are required. The client's shared_ptr is given to the
    // factory.
    return make<VSSDKApiFactory>(
        networking::ApiFactory(requireText(baseUrl, "baseUrl"), requireHandle(client, "client")->value));
  });
}

void VSSDKVornikNetworkRequestFunctions_vornikNetworkRequestMiddleware_block_completionHandler(
    VSSDKVornikNetworkResponseMiddleware* middleware, VSSDKRequestBlock block, void* blockContext,
    void (*releaseBlockContext)(void* blockContext), VSSDKTextCompletion completion, void* context) {
  startAsync(
      completion, context,
      [&](auto deliver) {
        // The middleware is retained until the completion runs, and the block context is released
        // after delivery, as in the client request.
        auto keep = Ref<VSSDKVornikNetworkResponseMiddleware>::retain(requireHandle(middleware, "middleware"));
        if (block == nullptr) failNullArgument("block");
        auto held = std::make_shared<BlockContext>(blockContext, releaseBlockContext);
        std::function<asio::awaitable<data::VornikDataResponse<JsonElement>>()> run = [block, blockContext] {
          return runRequestBlock(block, blockContext);
        };
        startOnIo(networking::vornikNetworkRequest<JsonElement>(keep->value, std::move(run)),
                  [keep, deliver, held](std::optional<JsonElement> value, std::exception_ptr failure) {
                    deliverJsonText(deliver, value, failure);
                  });
      },
      nullptr);
}

void VSSDKVornikNetworkRequestFunctions_vornikNetworkRequestWithRetryAndBackoffMaxRetries_initialDelay_maxDelay_factor_block_completionHandler(
    int32_t maxRetries, int64_t initialDelay, int64_t maxDelay, double factor, VSSDKRequestBlock block,
    void* blockContext, void (*releaseBlockContext)(void* blockContext), VSSDKObjectCompletion completion,
    void* context) {
  startAsync(
      completion, context,
      [&](auto deliver) {
        // The retry settings are passed unchanged; the retry helper decides how the delays grow
        // between attempts of the block.
        if (block == nullptr) failNullArgument("block");
        auto held = std::make_shared<BlockContext>(blockContext, releaseBlockContext);
        std::function<asio::awaitable<Ref<Object>>()> run = [block, blockContext] {
          return runObjectBlock(block, blockContext);
        };
        startOnIo(networking::vornikNetworkRequestWithRetryAndBackoff<Ref<Object>>(maxRetries, initialDelay, maxDelay,
                                                                                    factor, std::move(run)),
                  [deliver, held](std::optional<Ref<Object>> value, std::exception_ptr failure) {
                    // The resulting object is lent for the callback only, and the Ref in value
                    // releases it afterwards.
                    deliver(failure, static_cast<void*>(value ? value->get() : nullptr));
                  });
      },
      static_cast<void*>(nullptr));
}

const char* VSSDKApiFactory_baseUrl(const VSSDKApiFactory* factory) {
  return quietly([&] { return requireHandle(factory, "factory")->value.baseUrl().c_str(); });
}

VSSDKApiCall* VSSDKApiFactory_createMethod_path_dfppaEnabled(const VSSDKApiFactory* factory, const char* method,
                                                            const char* path, bool dfppaEnabled, VornikError** error) {
  return guarded(error, [&] {
    networking::Markers markers;
    // When dfppaEnabled is true, a DFPPAEnabled marker is added to the operation; when it is
    // false, the marker list stays empty.
    if (dfppaEnabled) markers.push_back(std::make_shared<const dfp::DFPPAEnabled>());
    networking::ApiOperation operation(requireText(method, "method"), requireText(path, "path"), std::move(markers));
    return make<VSSDKApiCall>(
        requireHandle(factory, "factory")->value.create(std::move(operation), JsonValueSerializer::instance()));
  });
}

void VSSDKApiCall_invokePathParameters_body_contentType_completionHandler(const VSSDKApiCall* call,
                                                                         const char* pathParametersJson,
                                                                         const char* body, const char* contentType,
                                                                         VSSDKObjectCompletion completion,
                                                                         void* context) {
  startAsync(
      completion, context,
      [&](auto deliver) {
        auto keep = Ref<VSSDKApiCall>::retain(const_cast<VSSDKApiCall*>(requireHandle(call, "call")));
        networking::PathParameters parameters;
        // Path parameters arrive as one JSON object whose values are strings. For example,
        // {"id":"42"} yields the parameter id with the value 42. Text that does not parse, or a
        // value that is not a string, throws here.
        if (pathParametersJson != nullptr) {
          for (const auto& [name, value] : JsonElement::parse(pathParametersJson).items()) {
            parameters.emplace(name, value.template get<std::string>());
          }
        }
        // With no body, the request carries empty content. A body needs a content type, which
        // requireText rejects if it is NULL.
        networking::RequestBody requestBody = networking::EmptyContent{};
        if (body != nullptr) requestBody = networking::TextContent(body, requireText(contentType, "contentType"));
        startOnIo(keep->value(std::move(parameters), std::move(requestBody)),
                  [keep, deliver](std::optional<data::VornikDataResponse<JsonElement>> value,
                                  std::exception_ptr failure) {
                    Ref<VSSDKVornikDataResponse> response;
                    if (!failure && value) {
                      try {
                        // The response data is wrapped in a new handle. If wrapping throws, that
                        // exception becomes the call's failure.
                        response = Ref<VSSDKVornikDataResponse>::adopt(make<VSSDKVornikDataResponse>(value->data()));
                      } catch (...) {
                        failure = std::current_exception();
                      }
                    }
                    // The handle is lent for the callback and is NULL on failure.
                    deliver(failure, static_cast<void*>(response.get()));
                  });
      },
      static_cast<void*>(nullptr));
}

int32_t VSSDKResponseException_status(const VSSDKResponseException* exception) {
  return quietly([&] {
    // Fails unless the handle holds a ResponseException.
    const auto* failure = errorAs<networking::ResponseException>(exception);
    return requireHandle(failure, "failure")->response().status;
  });
}

char* VSSDKResponseException_bodyText(const VSSDKResponseException* exception) {
  return quietly([&]() -> char* {
    const auto* failure = errorAs<networking::ResponseException>(exception);
    // Returns a copy of the response body owned by the caller.
    return copyText(std::string(requireHandle(failure, "failure")->response().bodyText()));
  });
}

int32_t VSSDKBootstrapResponse_statusCode(const VSSDKBootstrapResponse* response) {
  return quietly([&] { return requireHandle(response, "response")->value.statusCode(); });
}
const char* VSSDKBootstrapResponse_requestId(const VSSDKBootstrapResponse* response) {
  return quietly([&] { return requireHandle(response, "response")->value.requestId().c_str(); });
}
bool VSSDKBootstrapResponse_dfpProtectedAuthEnabled(const VSSDKBootstrapResponse* response) {
  return quietly([&] { return requireHandle(response, "response")->value.dfpProtectedAuthEnabled(); });
}
char* VSSDKBootstrapResponse_description(const VSSDKBootstrapResponse* response) {
  // Returns the response's text form as a copy owned by the caller.
  return quietly([&]() -> char* { return copyText(requireHandle(response, "response")->value.toString()); });
}
char* VSSDKBootstrapResponse_encodeToJson(const VSSDKBootstrapResponse* response) {
  return quietly([&]() -> char* {
    // A NULL response gives NULL instead of a failure.
    if (response == nullptr) return nullptr;
    return copyText(
        serialization::Json::defaults().encodeToString(data::BootstrapResponse::serializer(), requireHandle(response, "response")->value));
  });
}

VSSDKDFPConfiguration* VSSDKDFPConfiguration_initWithDfpProtectedAuthEnabled_dfpProtectedAuthMode(
    bool dfpProtectedAuthEnabled, VSSDKDFPProtectedAuthMode dfpProtectedAuthMode, VornikError** error) {
  return guarded(error, [&] {
    // An unknown mode throws from dfpProtectedAuthModeFrom before any configuration is made.
    return make<VSSDKDFPConfiguration>(
        data::DFPConfiguration(dfpProtectedAuthEnabled, dfpProtectedAuthModeFrom(dfpProtectedAuthMode)));
  });
}
VSSDKDFPConfiguration* VSSDKDFPConfiguration_doCopyDfpProtectedAuthEnabled_dfpProtectedAuthMode(
    const VSSDKDFPConfiguration* configuration, bool dfpProtectedAuthEnabled,
    VSSDKDFPProtectedAuthMode dfpProtectedAuthMode, VornikError** error) {
  return guarded(error, [&] {
    return make<VSSDKDFPConfiguration>(
        requireHandle(configuration, "configuration")->value.copy(dfpProtectedAuthEnabled, dfpProtectedAuthModeFrom(dfpProtectedAuthMode)));
  });
}
bool VSSDKDFPConfiguration_isEqual(const VSSDKDFPConfiguration* a, const VSSDKDFPConfiguration* b) {
  // NULL equals only NULL. Two non-NULL handles compare their configuration values.
  if (a == nullptr || b == nullptr) return a == b;
  return quietly([&] { return requireHandle(a, "a")->value == requireHandle(b, "b")->value; });
}
int32_t VSSDKDFPConfiguration_hash(const VSSDKDFPConfiguration* configuration) {
  // The hash is taken from the configuration value, so equal configurations give equal hashes.
  return quietly([&] { return requireHandle(configuration, "configuration")->value.hash(); });
}
bool VSSDKDFPConfiguration_dfpProtectedAuthEnabled(const VSSDKDFPConfiguration* configuration) {
  return quietly([&] { return requireHandle(configuration, "configuration")->value.dfpProtectedAuthEnabled(); });
}
VSSDKDFPProtectedAuthMode VSSDKDFPConfiguration_dfpProtectedAuthMode(const VSSDKDFPConfiguration* configuration) {
  return quietly([&] {
    // A NULL configuration reads as OBSERVATION, the same mode CSuppliers uses when the host
    // supplies no configuration. Otherwise the C++ mode is cast back by its numeric value.
    return configuration == nullptr ? VSSDKDFPProtectedAuthModeOBSERVATION : static_cast<VSSDKDFPProtectedAuthMode>(requireHandle(configuration, "configuration")->value.dfpProtectedAuthMode());
  });
}
char* VSSDKDFPConfiguration_description(const VSSDKDFPConfiguration* configuration) {
  return quietly([&]() -> char* {
    // Returns the configuration's text form as a copy owned by the caller.
    return copyText(requireHandle(configuration, "configuration")->value.toString());
  });
}

}  // extern "C"
