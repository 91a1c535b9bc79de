/*
 * Bridges the passkey and biometrics APIs to C callers. Value records are wrapped in handles;
 * constructors build them under guarded, which reports bad input through `error`, while getters
 * run under quietly. Asynchronous operations retain the provider handle, start the C++ coroutine
 * with startOnIo and pass its text, handle or failure to the caller's C completion.
 * CPasskeyProvider and CBiometricsProvider work in the other direction: they adapt a host's
 * callback table into the C++ provider interfaces. Each call wraps its arguments in handles,
 * awaits the host's completion through awaitHost and converts what the host returns back into C++
 * values.
 */
#include "vornik/shared/export/VSSDKSignIn.h"

#include "vornik/shared/common/biometrics/BiometricsAvailability.h"
#include "vornik/shared/common/biometrics/BiometricsErrors.h"
#include "vornik/shared/common/biometrics/BiometricsParameters.h"
#include "vornik/shared/common/biometrics/IBiometricsProvider.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/passkeys/IPasskeyProvider.h"
#include "vornik/shared/common/passkeys/PasskeysException.h"
#include "vornik/shared/common/passkeys/PasskeysOptions.h"
#include "vornik/shared/common/passkeys/PasskeysParameters.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/utils/JsonSerDeHelper.h"
#include "vornik/shared/export/CApiAsync.h"
#include "vornik/shared/export/Handles.h"
#include "vornik/shared/ios/biometrics/BiometricsProvider.h"
#include "vornik/shared/ios/passkeys/PasskeyProvider.h"

using namespace vornik::sdk;
using namespace vornik::sdk::capi;

// Parameters and prompt data are held through shared_ptr to const, so the C++ providers and the C
// handle share one immutable record; user and authenticate responses are held by value.
VSSDK_DEFINE_HANDLE(VSSDKPasskeysParameters, std::shared_ptr<const passkeys::PasskeysParameters>);
VSSDK_DEFINE_HANDLE(VSSDKBiometricPromptData, std::shared_ptr<const biometrics::BiometricPromptData>);
VSSDK_DEFINE_HANDLE(VSSDKPasskeysUser, passkeys::PasskeysUser);
VSSDK_DEFINE_HANDLE(VSSDKPasskeysAuthenticateResponse, passkeys::PasskeysAuthenticateResponse);

// The registration options keep a handle of their user, so that its getter answers it borrowed.
struct VSSDKPasskeysRegisterResponse final : Object {
  // The user handle is built from this->value rather than the parameter, because the parameter has
  // already been moved from; this works only because `value` is declared before `user`.
  explicit VSSDKPasskeysRegisterResponse(passkeys::PasskeysRegisterResponse value)
      : Object("VSSDKPasskeysRegisterResponse"),
        value(std::move(value)),
        user(Ref<VSSDKPasskeysUser>::adopt(new VSSDKPasskeysUser(this->value.user()))) {}
  // Immutable after construction, so the borrowed user handle below always matches value.user().
  const passkeys::PasskeysRegisterResponse value;
  // Owned child handle, which lets VSSDKPasskeysRegisterResponse_user return a borrowed pointer
  // that lives as long as this response.
  const Ref<VSSDKPasskeysUser> user;
};

struct VSSDKBiometricsParameters final : Object {
  // As in the register response, promptData is read through this->value after the move, which
  // relies on `value` being declared before `promptData`.
  explicit VSSDKBiometricsParameters(std::shared_ptr<const biometrics::BiometricsParameters> value)
      : Object("VSSDKBiometricsParameters"),
        value(std::move(value)),
        promptData(Ref<VSSDKBiometricPromptData>::adopt(make<VSSDKBiometricPromptData>(this->value->promptData()))) {}
  const std::shared_ptr<const biometrics::BiometricsParameters> value;
  // Borrowed out by VSSDKBiometricsParameters_promptData; it shares the prompt record of `value`.
  const Ref<VSSDKBiometricPromptData> promptData;
};

// One member of the availability family; its class name names the case.
struct VSSDKBiometricsAvailability final : Object {
  // The base is initialised first, so nameOf sees the argument before it is moved into `value`.
  explicit VSSDKBiometricsAvailability(biometrics::BiometricsAvailability value)
      : Object(nameOf(value)), value(std::move(value)) {}
  static const char* nameOf(const biometrics::BiometricsAvailability& value) {
    static constexpr const char* names[] = {
        "VSSDKBiometricsAvailabilityAvailable", "VSSDKBiometricsAvailabilityAlreadyRegistered",
        "VSSDKBiometricsAvailabilityRegistrationRevoked", "VSSDKBiometricsAvailabilityUserAuthenticationRequired",
        "VSSDKBiometricsAvailabilityUnavailable"};
    // The variant index selects the class name, so the array order must follow the alternative
    // order of BiometricsAvailability; for example, an Unavailable value at index 4 is named
    // "VSSDKBiometricsAvailabilityUnavailable".
    return names[value.index()];
  }
  // The whole variant is held, so equality, hashing and JSON cover both the case and its fields.
  const biometrics::BiometricsAvailability value;
};

namespace {

// Runs an operation that answers text and hands it to a C completion; `keep` holds the provider.
template <class Keep>
void deliverText(Keep keep, asio::awaitable<std::string> task, Deliver<VSSDKTextCompletion> deliver) {
  // Capturing `keep` holds the provider until the completion runs. The c_str pointer is valid only
  // during the deliver call, and it is NULL when the task failed or produced no value.
  startOnIo(std::move(task), [keep, deliver](std::optional<std::string> value, std::exception_ptr failure) {
    deliver(failure, value ? value->c_str() : nullptr);
  });
}

template <class Keep>
void deliverVoid(Keep keep, asio::awaitable<void> task, Deliver<VSSDKVoidCompletion> deliver) {
  // Same lifetime rule as deliverText; only the failure, or its absence, reaches the completion.
  startOnIo(std::move(task), [keep, deliver](std::exception_ptr failure) { deliver(failure); });
}

// Function pointers are cast to void* by the callers only so that they can be null-checked here;
// failNullArgument reports the member's name.
void requireMember(const void* member, const char* name) {
  if (member == nullptr) failNullArgument(name);
}

// Turns a host's C callback table into an IPasskeyProvider, so host-written providers run through
// the same ceremonies as the built-in one.
class CPasskeyProvider final : public passkeys::IPasskeyProvider {
 public:
  explicit CPasskeyProvider(const VSSDKIPasskeyProviderCallbacks& table) : table_(table) {}
  // Synchronous: it calls the host directly on the current thread, with no completion.
  bool isSupported() const override { return table_->isSupported(table_->context); }
  asio::awaitable<std::string> createPublicKeyCredential(std::shared_ptr<const passkeys::PasskeysParameters> parameters,
                                                         std::shared_ptr<const data::VornikDispatchers> dispatchers,
                                                         std::string json) override {
    return call(table_->createPublicKeyCredential, std::move(parameters), std::move(dispatchers), std::move(json));
  }
  asio::awaitable<std::string> getPublicKeyCredential(std::shared_ptr<const passkeys::PasskeysParameters> parameters,
                                                      std::shared_ptr<const data::VornikDispatchers> dispatchers,
                                                      std::string json) override {
    return call(table_->getPublicKeyCredential, std::move(parameters), std::move(dispatchers), std::move(json));
  }

 private:
  using Member = void (*)(void*, VSSDKPasskeysParameters*, VSSDKVornikDispatchers*, const char*, VSSDKHostCompletion*);
  // Shared by both ceremonies. The handles, json and context live in the coroutine frame, so
  // capturing them by reference in the awaitHost lambda stays valid until the host completes.
  asio::awaitable<std::string> call(Member member, std::shared_ptr<const passkeys::PasskeysParameters> parameters,
                                    std::shared_ptr<const data::VornikDispatchers> dispatchers, std::string json) {
    auto parametersHandle = Ref<VSSDKPasskeysParameters>::adopt(make<VSSDKPasskeysParameters>(std::move(parameters)));
    Ref<VSSDKVornikDispatchers> dispatchersHandle;
    // Without dispatchers, the empty Ref passes NULL to the host.
    if (dispatchers) dispatchersHandle = Ref<VSSDKVornikDispatchers>::adopt(new VSSDKVornikDispatchers(dispatchers));
    void* context = table_->context;
    HostValue value = co_await awaitHost([&](VSSDKHostCompletion* completion) {
      // The host gets borrowed handles and json; the completion is what resumes this coroutine.
      member(context, parametersHandle.get(), dispatchersHandle.get(), json.c_str(), completion);
    });
    // textOf turns the host's answer into a string and uses the label to describe a host answer
    // that is not text.
    co_return textOf(value, "a passkey operation");
  }
  // Holds the host's table for the provider's whole lifetime; every call reads the context from
  // it.
  HostTable<VSSDKIPasskeyProviderCallbacks> table_;
};

// Biometrics counterpart of CPasskeyProvider, with six host callbacks; getAvailability expects an
// availability handle back rather than text.
class CBiometricsProvider final : public biometrics::IBiometricsProvider {
 public:
  explicit CBiometricsProvider(const VSSDKIBiometricsProviderCallbacks& table) : table_(table) {}
  asio::awaitable<std::string> createBiometricKey(std::shared_ptr<const biometrics::BiometricsParameters> p) override {
    return withParameters(table_->createBiometricKey, std::move(p));
  }
  asio::awaitable<biometrics::BiometricsAvailability> getAvailability(
      std::shared_ptr<const biometrics::BiometricsParameters> p) override {
    // NULL parameters give an empty handle, so the host receives NULL parameters.
    auto handle = parametersHandle(std::move(p));
    // A raw pointer to the table is taken once so the awaitHost lambda can reach both the callback
    // and its context.
    const auto* table = table_.operator->();
    HostValue value = co_await awaitHost([&](VSSDKHostCompletion* completion) {
      table->getAvailability(table->context, handle.get(), completion);
    });
    // handleOf takes the availability handle the host answered with, labelled for errors; its
    // variant is copied out before the host's handle can go away.
    co_return handleOf<VSSDKBiometricsAvailability>(value, "getAvailability")->value;
  }
  asio::awaitable<void> persistRegistration(std::string registrationId) override {
    const auto* table = table_.operator->();
    co_await awaitHost([&](VSSDKHostCompletion* completion) {
      // registrationId lives in the coroutine frame, so its c_str remains valid while the host
      // works.
      table->persistRegistration(table->context, registrationId.c_str(), completion);
    });
  }
  asio::awaitable<void> removeRegistration() override {
    const auto* table = table_.operator->();
    // Nothing local is needed, so the lambda captures only the table pointer, by value.
    co_await awaitHost(
        [table](VSSDKHostCompletion* completion) { table->removeRegistration(table->context, completion); });
  }
  asio::awaitable<std::string> retrieveBiometricKey(std::shared_ptr<const biometrics::BiometricsParameters> p) override {
    return withParameters(table_->retrieveBiometricKey, std::move(p));
  }
  asio::awaitable<std::string> signWithBiometricKey(std::string challenge) override {
    const auto* table = table_.operator->();
    HostValue value = co_await awaitHost([&](VSSDKHostCompletion* completion) {
      table->signWithBiometricKey(table->context, challenge.c_str(), completion);
    });
    // The challenge string in the frame stays alive until the host answers.
    co_return textOf(value, "signWithBiometricKey");
  }

 private:
  using Member = void (*)(void*, VSSDKBiometricsParameters*, VSSDKHostCompletion*);
  // Maps a NULL parameters pointer to an empty Ref, so optional parameters reach the host as NULL.
  static Ref<VSSDKBiometricsParameters> parametersHandle(std::shared_ptr<const biometrics::BiometricsParameters> p) {
    return p ? Ref<VSSDKBiometricsParameters>::adopt(new VSSDKBiometricsParameters(std::move(p)))
             : Ref<VSSDKBiometricsParameters>();
  }
  // Shared by createBiometricKey and retrieveBiometricKey, which differ only in the callback they
  // invoke.
  asio::awaitable<std::string> withParameters(Member member, std::shared_ptr<const biometrics::BiometricsParameters> p) {
    auto handle = parametersHandle(std::move(p));
    void* context = table_->context;
    HostValue value = co_await awaitHost(
        [&](VSSDKHostCompletion* completion) { member(context, handle.get(), completion); });
    co_return textOf(value, "a biometrics operation");
  }
  HostTable<VSSDKIBiometricsProviderCallbacks> table_;
};

// A NULL dispatchers argument falls back to a freshly created default set, so callers may omit it.
std::shared_ptr<const data::VornikDispatchers> dispatchersOf(const VSSDKVornikDispatchers* dispatchers) {
  return dispatchers == nullptr ? createVornikDispatchers() : requireHandle(dispatchers, "dispatchers")->value;
}

// Starts one passkey ceremony (`member`) and hands its JSON answer, or its failure, to `completion`.
template <class Member>
void runCeremony(Member member, VSSDKIPasskeyProvider* provider, VSSDKPasskeysParameters* parameters,
                 VSSDKVornikDispatchers* dispatchers, const char* json, VSSDKTextCompletion completion,
                 void* context) {
  // The setup lambda runs inside startAsync, so a NULL provider, parameters or json is reported to
  // the completion instead of starting the ceremony.
  startAsync(
      completion, context,
      [&](auto deliver) {
        // The retained reference is handed on to deliverText, so the provider outlives the caller
        // releasing its handle while the ceremony runs.
        auto keep = Ref<VSSDKIPasskeyProvider>::retain(requireHandle(provider, "provider"));
        const auto& options = requireHandle(parameters, "parameters")->value;
        // json is copied into a std::string because the caller's pointer is borrowed only for the
        // duration of this call.
        std::string text = requireText(json, "json");
        // The member pointer selects create or get through the interface, so host-callback and
        // built-in providers are dispatched alike.
        deliverText(keep, ((*keep->value).*member)(options, dispatchersOf(dispatchers), std::move(text)), deliver);
      },
      nullptr);
}

}  // namespace

extern "C" {

VSSDKPasskeysParameters* VSSDKPasskeysParameters_initWithDomain(const char* domain, VornikError** error) {
  return guarded(error, [&] {
    return make<VSSDKPasskeysParameters>(
        std::make_shared<const passkeys::PasskeysParameters>(requireText(domain, "domain")));
  });
}
// Duration given, no immediate-availability preference.
VSSDKPasskeysParameters* VSSDKPasskeysParameters_initWithDomain_sessionDurationMinutes(const char* domain,
                                                                                       int32_t sessionDurationMinutes,
                                                                                       VornikError** error) {
  return guarded(error, [&] {
    return make<VSSDKPasskeysParameters>(
        std::make_shared<const passkeys::PasskeysParameters>(requireText(domain, "domain"), sessionDurationMinutes));
  });
}
VSSDKPasskeysParameters* VSSDKPasskeysParameters_initWithDomain_preferImmediatelyAvailableCredentials(
    const char* domain, bool preferImmediatelyAvailableCredentials, VornikError** error) {
  return guarded(error, [&] {
    return make<VSSDKPasskeysParameters>(std::make_shared<const passkeys::PasskeysParameters>(
        requireText(domain, "domain"), preferImmediatelyAvailableCredentials));
  });
}
// A NULL duration pointer means no duration; a pointer to 30 gives an optional holding 30.
VSSDKPasskeysParameters* VSSDKPasskeysParameters_initWithDomain_sessionDurationMinutes_preferImmediatelyAvailableCredentials(
    const char* domain, const int32_t* sessionDurationMinutes, bool preferImmediatelyAvailableCredentials,
    VornikError** error) {
  return guarded(error, [&] {
    std::optional<std::int32_t> minutes;
    if (sessionDurationMinutes != nullptr) minutes = *sessionDurationMinutes;
    return make<VSSDKPasskeysParameters>(std::make_shared<const passkeys::PasskeysParameters>(
        requireText(domain, "domain"), minutes, preferImmediatelyAvailableCredentials));
  });
}
// Borrowed pointer into the shared record; it stays valid while the parameters handle lives.
const char* VSSDKPasskeysParameters_domain(const VSSDKPasskeysParameters* parameters) {
  return quietly([&] { return requireHandle(parameters, "parameters")->value->domain().c_str(); });
}
// Out-parameter form: it answers false and leaves *minutes untouched when either pointer is NULL
// or no duration was set.
bool VSSDKPasskeysParameters_sessionDurationMinutes(const VSSDKPasskeysParameters* parameters, int32_t* minutes) {
  return quietly([&]() -> bool {
    if (parameters == nullptr || minutes == nullptr) return false;
    const auto duration = requireHandle(parameters, "parameters")->value->sessionDurationMinutes();
    if (!duration) return false;
    *minutes = *duration;
    return true;
  });
}
bool VSSDKPasskeysParameters_preferImmediatelyAvailableCredentials(const VSSDKPasskeysParameters* parameters) {
  return quietly([&] { return requireHandle(parameters, "parameters")->value->preferImmediatelyAvailableCredentials(); });
}

// Wraps the built-in platform provider in the interface handle, so the VSSDKIPasskeyProvider
// functions below drive it.
VSSDKPasskeyProvider* VSSDKPasskeyProvider_init(VornikError** error) {
  return guarded(error, [] {
    return make<VSSDKIPasskeyProvider>(
        std::shared_ptr<passkeys::IPasskeyProvider>(std::make_shared<passkeys::PasskeyProvider>()));
  });
}
bool VSSDKIPasskeyProvider_isSupported(const VSSDKIPasskeyProvider* provider) {
  return quietly([&] { return requireHandle(provider, "provider")->value->isSupported(); });
}

// Registration ceremony; the JSON answer, or a failure, goes to `completion` together with
// `context`.
void VSSDKIPasskeyProvider_createPublicKeyCredentialParameters_dispatchers_json_completionHandler(
    VSSDKIPasskeyProvider* provider, VSSDKPasskeysParameters* parameters, VSSDKVornikDispatchers* dispatchers,
    const char* json, VSSDKTextCompletion completion, void* context) {
  runCeremony(&passkeys::IPasskeyProvider::createPublicKeyCredential, provider, parameters, dispatchers, json,
              completion, context);
}

// Sign-in ceremony, with the same argument and completion rules as create.
void VSSDKIPasskeyProvider_getPublicKeyCredentialParameters_dispatchers_json_completionHandler(
    VSSDKIPasskeyProvider* provider, VSSDKPasskeysParameters* parameters, VSSDKVornikDispatchers* dispatchers,
    const char* json, VSSDKTextCompletion completion, void* context) {
  runCeremony(&passkeys::IPasskeyProvider::getPublicKeyCredential, provider, parameters, dispatchers, json,
              completion, context);
}

// Each of the three callbacks is checked here, so a missing one fails at creation rather than in
// the middle of a ceremony.
VSSDKIPasskeyProvider* VSSDKIPasskeyProvider_initWithCallbacks(const VSSDKIPasskeyProviderCallbacks* callbacks,
                                                               VornikError** error) {
  return guarded(error, [&] {
    const auto& table = *requireHandle(callbacks, "callbacks");
    requireMember(reinterpret_cast<const void*>(table.isSupported), "isSupported");
    requireMember(reinterpret_cast<const void*>(table.createPublicKeyCredential), "createPublicKeyCredential");
    requireMember(reinterpret_cast<const void*>(table.getPublicKeyCredential), "getPublicKeyCredential");
    return make<VSSDKIPasskeyProvider>(
        std::shared_ptr<passkeys::IPasskeyProvider>(std::make_shared<CPasskeyProvider>(table)));
  });
}

// Wraps the exception held by `cause` as the passkey failure's cause; a NULL cause fails through
// `error`.
VornikException* VSSDKPasskeysException_initWithCause(VornikException* cause, VornikError** error) {
  return guarded(error,
                 [&] { return newFailure<passkeys::PasskeysException>(exceptionOf(requireHandle(cause, "cause"))); });
}
VornikException* VSSDKPasskeysUnsupportedError_init(void) {
  // No arguments, so nothing can be rejected; quietly covers allocation failure.
  return quietly([] { return newFailure<passkeys::PasskeysUnsupportedError>(); });
}
VornikException* VSSDKInvalidPasskeyCredentialError_initWithMessage(const char* message, VornikError** error) {
  return guarded(error,
                 [&] { return newFailure<passkeys::InvalidPasskeyCredentialError>(requireText(message, "message")); });
}
VornikException* VSSDKPasskeyAuthorizationFailedError_initWithMessage(const char* message, VornikError** error) {
  return guarded(error,
                 [&] { return newFailure<passkeys::PasskeyAuthorizationFailedError>(requireText(message, "message")); });
}

// Only `reason` is required; a NULL fallback or cancel title becomes an absent optional.
VSSDKBiometricPromptData* VSSDKBiometricPromptData_initWithReason_fallbackTitle_cancelTitle(const char* reason,
                                                                                           const char* fallbackTitle,
                                                                                           const char* cancelTitle,
                                                                                           VornikError** error) {
  return guarded(error, [&] {
    return make<VSSDKBiometricPromptData>(std::make_shared<const biometrics::BiometricPromptData>(
        requireText(reason, "reason"), optionalText(fallbackTitle), optionalText(cancelTitle)));
  });
}
const char* VSSDKBiometricPromptData_reason(const VSSDKBiometricPromptData* data) {
  return quietly([&] { return requireHandle(data, "data")->value->reason().c_str(); });
}
// handleOrNull turns a NULL handle into NULL as well, so both a missing handle and a missing title
// answer NULL.
const char* VSSDKBiometricPromptData_fallbackTitle(const VSSDKBiometricPromptData* data) {
  return quietly([&] {
    const auto* record = handleOrNull(data);
    return record == nullptr || !record->value->fallbackTitle() ? nullptr : record->value->fallbackTitle()->c_str();
  });
}
const char* VSSDKBiometricPromptData_cancelTitle(const VSSDKBiometricPromptData* data) {
  return quietly([&] {
    const auto* record = handleOrNull(data);
    return record == nullptr || !record->value->cancelTitle() ? nullptr : record->value->cancelTitle()->c_str();
  });
}

// Built with new rather than make because this struct is written by hand; the constructor also
// creates the promptData child handle.
VSSDKBiometricsParameters* VSSDKBiometricsParameters_initWithSessionDurationMinutes(int32_t sessionDurationMinutes,
                                                                                  VornikError** error) {
  return guarded(error, [&] {
    return new VSSDKBiometricsParameters(std::make_shared<const biometrics::BiometricsParameters>(sessionDurationMinutes));
  });
}
VSSDKBiometricsParameters* VSSDKBiometricsParameters_initWithSessionDurationMinutes_promptData(
    int32_t sessionDurationMinutes, VSSDKBiometricPromptData* promptData, VornikError** error) {
  return guarded(error, [&] {
    // The prompt record is shared, not copied, with the promptData handle.
    return new VSSDKBiometricsParameters(std::make_shared<const biometrics::BiometricsParameters>(
        sessionDurationMinutes, requireHandle(promptData, "promptData")->value));
  });
}
int32_t VSSDKBiometricsParameters_sessionDurationMinutes(const VSSDKBiometricsParameters* parameters) {
  return quietly([&] { return requireHandle(parameters, "parameters")->value->sessionDurationMinutes(); });
}
// Borrowed child handle owned by the parameters; the caller must not release it.
VSSDKBiometricPromptData* VSSDKBiometricsParameters_promptData(const VSSDKBiometricsParameters* parameters) {
  return quietly([&] { return requireHandle(parameters, "parameters")->promptData.get(); });
}

VSSDKBiometricsAvailability* VSSDKBiometricsAvailability_available(void) {
  // Each case getter returns a new owned handle, not a shared singleton.
  return quietly([] { return new VSSDKBiometricsAvailability(biometrics::Available{}); });
}
VSSDKBiometricsAvailability* VSSDKBiometricsAvailability_alreadyRegistered(void) {
  return quietly([] { return new VSSDKBiometricsAvailability(biometrics::AlreadyRegistered{}); });
}
VSSDKBiometricsAvailability* VSSDKBiometricsAvailability_registrationRevoked(void) {
  return quietly([] { return new VSSDKBiometricsAvailability(biometrics::RegistrationRevoked{}); });
}
VSSDKBiometricsAvailability* VSSDKBiometricsAvailability_userAuthenticationRequired(void) {
  return quietly([] { return new VSSDKBiometricsAvailability(biometrics::UserAuthenticationRequired{}); });
}
// `code` is optional; NULL means no code, and otherwise its value is copied.
VSSDKBiometricsAvailability* VSSDKBiometricsAvailabilityUnavailable_initWithReason_code(const char* reason,
                                                                                        const int32_t* code) {
  return quietly([&] {
    std::optional<std::int32_t> value;
    if (code != nullptr) value = *code;
    return new VSSDKBiometricsAvailability(biometrics::Unavailable(optionalText(reason), value));
  });
}
// The source is only checked to be Unavailable, and any other case answers NULL. The copy is then
// built from the new reason and code alone, so a NULL argument clears that field.
VSSDKBiometricsAvailability* VSSDKBiometricsAvailabilityUnavailable_doCopyReason_code(
    const VSSDKBiometricsAvailability* value, const char* reason, const int32_t* code) {
  return quietly([&]() -> VSSDKBiometricsAvailability* {
    if (value == nullptr || !std::holds_alternative<biometrics::Unavailable>(requireHandle(value, "value")->value)) return nullptr;
    return VSSDKBiometricsAvailabilityUnavailable_initWithReason_code(reason, code);
  });
}
const char* VSSDKBiometricsAvailabilityUnavailable_reason(const VSSDKBiometricsAvailability* value) {
  return quietly([&]() -> const char* {
    // get_if gives NULL for the non-Unavailable cases, so reason answers NULL for them as well as
    // for an absent reason.
    const auto* unavailable = value == nullptr ? nullptr : std::get_if<biometrics::Unavailable>(&requireHandle(value, "value")->value);
    return unavailable == nullptr || !unavailable->reason() ? nullptr : unavailable->reason()->c_str();
  });
}
bool VSSDKBiometricsAvailabilityUnavailable_code(const VSSDKBiometricsAvailability* value, int32_t* code) {
  return quietly([&]() -> bool {
    const auto* unavailable = value == nullptr ? nullptr : std::get_if<biometrics::Unavailable>(&requireHandle(value, "value")->value);
    // *code is written only when the case is Unavailable and carries a code.
    if (unavailable == nullptr || code == nullptr || !unavailable->code()) return false;
    *code = *unavailable->code();
    return true;
  });
}
bool VSSDKBiometricsAvailability_isEqual(const VSSDKBiometricsAvailability* a, const VSSDKBiometricsAvailability* b) {
  // NULL checks come first: two NULLs are equal, and NULL against a handle is not.
  if (a == nullptr || b == nullptr) return a == b;
  // Variant equality compares the case first and then the fields, so two Unavailable values with
  // different codes differ.
  return quietly([&] { return requireHandle(a, "a")->value == requireHandle(b, "b")->value; });
}
char* VSSDKBiometricsAvailability_encodeToJson(const VSSDKBiometricsAvailability* value) {
  return quietly([&]() -> char* {
    if (value == nullptr) return nullptr;
    // Encodes the whole variant with its family serializer, so the case is recorded along with its
    // fields.
    return copyText(
        serialization::Json::defaults().encodeToString(biometrics::biometricsAvailabilitySerializer(), requireHandle(value, "value")->value));
  });
}
VSSDKBiometricsAvailability* VSSDKBiometricsAvailability_initWithJson(const char* json, VornikError** error) {
  return guarded(error, [&] {
    // Malformed JSON or an unknown case fails inside guarded and is reported through `error`.
    return new VSSDKBiometricsAvailability(serialization::Json::defaults().decodeFromString(
        biometrics::biometricsAvailabilitySerializer(), requireText(json, "json")));
  });
}
char* VSSDKBiometricsAvailabilityUnavailable_encodeToJson(const VSSDKBiometricsAvailability* value) {
  return quietly([&]() -> char* {
    const auto* unavailable = value == nullptr ? nullptr : std::get_if<biometrics::Unavailable>(&requireHandle(value, "value")->value);
    if (unavailable == nullptr) return nullptr;
    // Uses the case's own serializer, so the JSON form differs from the family encoding above; it
    // answers NULL for the other cases.
    return copyText(serialization::Json::defaults().encodeToString(biometrics::Unavailable::serializer(), *unavailable));
  });
}
VSSDKBiometricsAvailability* VSSDKBiometricsAvailabilityUnavailable_initWithJson(const char* json, VornikError** error) {
  return guarded(error, [&] {
    // Decodes only the Unavailable shape and produces an availability handle of that case.
    return new VSSDKBiometricsAvailability(serialization::Json::defaults().decodeFromString(
        biometrics::Unavailable::serializer(), requireText(json, "json")));
  });
}
int32_t VSSDKBiometricsAvailability_hash(const VSSDKBiometricsAvailability* value) {
  return quietly([&]() -> int32_t { return biometrics::hash(requireHandle(value, "value")->value); });
}
char* VSSDKBiometricsAvailability_description(const VSSDKBiometricsAvailability* value) {
  return quietly([&]() -> char* { return copyText(biometrics::toString(requireHandle(value, "value")->value)); });
}

// Builds the platform biometrics provider from the shared clients held by the two handles, so it
// keeps them alive.
VSSDKBiometricsProvider* VSSDKBiometricsProvider_initWithEncryptionClient_persistenceClient(
    VSSDKVornikEncryptionClient* encryptionClient, VSSDKVornikPlatformPersistenceClient* persistenceClient,
    VornikError** error) {
  return guarded(error, [&] {
    return make<VSSDKIBiometricsProvider>(std::shared_ptr<biometrics::IBiometricsProvider>(
        std::make_shared<biometrics::BiometricsProvider>(requireHandle(encryptionClient, "encryptionClient")->value,
                                                         requireHandle(persistenceClient, "persistenceClient")->value)));
  });
}

void VSSDKIBiometricsProvider_createBiometricKeyParameters_completionHandler(VSSDKIBiometricsProvider* provider,
                                                                            VSSDKBiometricsParameters* parameters,
                                                                            VSSDKTextCompletion completion,
                                                                            void* context) {
  // Like runCeremony: NULL inputs are reported through the completion, and the retained provider
  // lives until the key text is delivered.
  startAsync(
      completion, context,
      [&](auto deliver) {
        auto keep = Ref<VSSDKIBiometricsProvider>::retain(requireHandle(provider, "provider"));
        deliverText(keep, keep->value->createBiometricKey(requireHandle(parameters, "parameters")->value), deliver);
      },
      nullptr);
}

void VSSDKIBiometricsProvider_getAvailabilityParameters_completionHandler(VSSDKIBiometricsProvider* provider,
                                                                         VSSDKBiometricsParameters* parameters,
                                                                         VSSDKObjectCompletion completion,
                                                                         void* context) {
  startAsync(
      completion, context,
      [&](auto deliver) {
        auto keep = Ref<VSSDKIBiometricsProvider>::retain(requireHandle(provider, "provider"));
        // Parameters are optional here, unlike in create and retrieve: NULL passes a null
        // shared_ptr on.
        startOnIo(keep->value->getAvailability(parameters == nullptr ? nullptr : requireHandle(parameters, "parameters")->value),
                  [keep, deliver](std::optional<biometrics::BiometricsAvailability> value, std::exception_ptr failure) {
                    Ref<VSSDKBiometricsAvailability> handle;
                    // A handle is made only for a successful value.
                    if (!failure && value) {
                      try {
                        // Allocation is guarded so that a failure here becomes the delivered
                        // failure instead of escaping the I/O callback.
                        handle = Ref<VSSDKBiometricsAvailability>::adopt(new VSSDKBiometricsAvailability(*value));
                      } catch (...) {
                        failure = std::current_exception();
                      }
                    }
                    // handle keeps the new record alive throughout the deliver call; on failure,
                    // NULL is delivered.
                    deliver(failure, static_cast<void*>(handle.get()));
                  });
      },
      static_cast<void*>(nullptr));
}

void VSSDKIBiometricsProvider_persistRegistrationRegistrationId_completionHandler(VSSDKIBiometricsProvider* provider,
                                                                                 const char* registrationId,
                                                                                 VSSDKVoidCompletion completion,
                                                                                 void* context) {
  // Void operation: startAsync is given no fallback value because the completion carries only a
  // failure.
  startAsync(completion, context, [&](auto deliver) {
    auto keep = Ref<VSSDKIBiometricsProvider>::retain(requireHandle(provider, "provider"));
    deliverVoid(keep, keep->value->persistRegistration(requireText(registrationId, "registrationId")), deliver);
  });
}

void VSSDKIBiometricsProvider_removeRegistrationWithCompletionHandler(VSSDKIBiometricsProvider* provider,
                                                                     VSSDKVoidCompletion completion, void* context) {
  startAsync(completion, context, [&](auto deliver) {
    auto keep = Ref<VSSDKIBiometricsProvider>::retain(requireHandle(provider, "provider"));
    // No input to check beyond the provider.
    deliverVoid(keep, keep->value->removeRegistration(), deliver);
  });
}

void VSSDKIBiometricsProvider_retrieveBiometricKeyParameters_completionHandler(VSSDKIBiometricsProvider* provider,
                                                                              VSSDKBiometricsParameters* parameters,
                                                                              VSSDKTextCompletion completion,
                                                                              void* context) {
  startAsync(
      completion, context,
      [&](auto deliver) {
        auto keep = Ref<VSSDKIBiometricsProvider>::retain(requireHandle(provider, "provider"));
        // Parameters are required here and are unwrapped before the task starts.
        deliverText(keep, keep->value->retrieveBiometricKey(requireHandle(parameters, "parameters")->value), deliver);
      },
      nullptr);
}

void VSSDKIBiometricsProvider_signWithBiometricKeyChallenge_completionHandler(VSSDKIBiometricsProvider* provider,
                                                                             const char* challenge,
                                                                             VSSDKTextCompletion completion,
                                                                             void* context) {
  startAsync(
      completion, context,
      [&](auto deliver) {
        auto keep = Ref<VSSDKIBiometricsProvider>::retain(requireHandle(provider, "provider"));
        // The challenge is copied into a std::string, so the caller's pointer is needed only
        // during this call.
        deliverText(keep, keep->value->signWithBiometricKey(requireText(challenge, "challenge")), deliver);
      },
      nullptr);
}

VSSDKIBiometricsProvider* VSSDKIBiometricsProvider_initWithCallbacks(const VSSDKIBiometricsProviderCallbacks* callbacks,
                                                                     VornikError** error) {
  return guarded(error, [&] {
    // All six callbacks are checked up front, in table order, so a missing one fails creation.
    const auto& table = *requireHandle(callbacks, "callbacks");
    requireMember(reinterpret_cast<const void*>(table.createBiometricKey), "createBiometricKey");
    requireMember(reinterpret_cast<const void*>(table.getAvailability), "getAvailability");
    requireMember(reinterpret_cast<const void*>(table.persistRegistration), "persistRegistration");
    requireMember(reinterpret_cast<const void*>(table.removeRegistration), "removeRegistration");
    requireMember(reinterpret_cast<const void*>(table.retrieveBiometricKey), "retrieveBiometricKey");
    requireMember(reinterpret_cast<const void*>(table.signWithBiometricKey), "signWithBiometricKey");
    return make<VSSDKIBiometricsProvider>(
        std::shared_ptr<biometrics::IBiometricsProvider>(std::make_shared<CBiometricsProvider>(table)));
  });
}

VornikException* VSSDKBiometricAuthenticationFailed_initWithMessage(const char* message, VornikError** error) {
  return guarded(error,
                 [&] { return newFailure<biometrics::BiometricAuthenticationFailed>(requireText(message, "message")); });
}
VornikException* VSSDKBiometricsUnsupportedError_init(void) {
  return quietly([] { return newFailure<biometrics::BiometricsUnsupportedError>(); });
}
VornikException* VSSDKMissingBiometricKey_init(void) {
  return quietly([] { return newFailure<biometrics::MissingBiometricKey>(); });
}
// As with the passkey failure, the cause handle's exception becomes the wrapped cause.
VornikException* VSSDKUnhandledCryptographyError_initWithCause(VornikException* cause, VornikError** error) {
  return guarded(error, [&] {
    return newFailure<biometrics::UnhandledCryptographyError>(exceptionOf(requireHandle(cause, "cause")));
  });
}
VornikException* VSSDKBiometricsAlreadyEnrolledError_init(void) {
  return quietly([] { return newFailure<biometrics::BiometricsAlreadyEnrolledError>(); });
}
VornikException* VSSDKInvalidBiometricAvailabilityError_initWithMessage(const char* message, VornikError** error) {
  return guarded(error, [&] {
    return newFailure<biometrics::InvalidBiometricAvailabilityError>(requireText(message, "message"));
  });
}
VornikException* VSSDKMissingBiometricKeyDataError_init(void) {
  return quietly([] { return newFailure<biometrics::MissingBiometricKeyDataError>(); });
}

VSSDKJsonSerDeHelper* VSSDKJsonSerDeHelper_init(void) {
  // The helper is held by value in its handle.
  return quietly([] { return make<VSSDKJsonSerDeHelper>(utils::JsonSerDeHelper()); });
}

char* VSSDKJsonSerDeHelper_encodeBiometricsAvailabilityData(const VSSDKJsonSerDeHelper* helper,
                                                            const VSSDKBiometricsAvailability* data,
                                                            VornikError** error) {
  return guarded(error, [&] {
    // Encoding failures and NULL handles both come back through `error` with a NULL result.
    return copyText(
        requireHandle(helper, "helper")->value.encodeBiometricsAvailability(requireHandle(data, "data")->value));
  });
}

char* VSSDKJsonSerDeHelper_encodeEd25519KeyPairData(const VSSDKJsonSerDeHelper* helper, const VSSDKEd25519KeyPair* data,
                                                    VornikError** error) {
  return guarded(error, [&] {
    return copyText(requireHandle(helper, "helper")->value.encodeEd25519KeyPair(requireHandle(data, "data")->value));
  });
}

// Equality, hash, text and JSON forms of a value record held by `Handle`.
#define VSSDK_VALUE_RECORD(Handle, Record)                                                                   \
  bool Handle##_isEqual(const Handle* a, const Handle* b) {                                                \
    if (a == nullptr || b == nullptr) return a == b;                                                       \
    return quietly([&] { return requireHandle(a, "a")->value == requireHandle(b, "b")->value; });          \
  }                                                                                                        \
  int32_t Handle##_hash(const Handle* handle) {                                                            \
    return quietly([&] { return requireHandle(handle, "handle")->value.hash(); });                          \
  }                                                                                                        \
  char* Handle##_description(const Handle* handle) {                                                       \
    return quietly([&]() -> char* { return copyText(requireHandle(handle, "handle")->value.toString()); }); \
  }                                                                                                        \
  VSSDK_DEFINE_JSON_FORMS(Handle, Record)
// Gives the three responses the same NULL-aware equality as availability, plus hash, text and JSON
// forms.
VSSDK_VALUE_RECORD(VSSDKPasskeysUser, passkeys::PasskeysUser)
VSSDK_VALUE_RECORD(VSSDKPasskeysRegisterResponse, passkeys::PasskeysRegisterResponse)
VSSDK_VALUE_RECORD(VSSDKPasskeysAuthenticateResponse, passkeys::PasskeysAuthenticateResponse)
#undef VSSDK_VALUE_RECORD

VSSDKPasskeysUser* VSSDKPasskeysUser_initWithDisplayName_id(const char* displayName, const char* id,
                                                           VornikError** error) {
  // Both fields are required.
  return guarded(error, [&] {
    return new VSSDKPasskeysUser(passkeys::PasskeysUser(requireText(displayName, "displayName"), requireText(id, "id")));
  });
}
VSSDKPasskeysUser* VSSDKPasskeysUser_doCopyDisplayName_id(const VSSDKPasskeysUser* user, const char* displayName,
                                                         const char* id, VornikError** error) {
  // Replaces both fields; the source user is unchanged.
  return guarded(error, [&] {
    return new VSSDKPasskeysUser(
        requireHandle(user, "user")->value.copy(requireText(displayName, "displayName"), requireText(id, "id")));
  });
}
const char* VSSDKPasskeysUser_displayName(const VSSDKPasskeysUser* user) {
  // Borrowed pointer into the handle's record.
  return quietly([&] { return requireHandle(user, "user")->value.displayName().c_str(); });
}
const char* VSSDKPasskeysUser_id(const VSSDKPasskeysUser* user) {
  return quietly([&] { return requireHandle(user, "user")->value.id().c_str(); });
}

VSSDKPasskeysRegisterResponse* VSSDKPasskeysRegisterResponse_initWithChallenge_user(const char* challenge,
                                                                                   const VSSDKPasskeysUser* user,
                                                                                   VornikError** error) {
  return guarded(error, [&] {
    // The user record is copied in by value, and the response then builds its own user handle from
    // that copy.
    return new VSSDKPasskeysRegisterResponse(
        passkeys::PasskeysRegisterResponse(requireText(challenge, "challenge"), requireHandle(user, "user")->value));
  });
}
VSSDKPasskeysRegisterResponse* VSSDKPasskeysRegisterResponse_doCopyChallenge_user(
    const VSSDKPasskeysRegisterResponse* response, const char* challenge, const VSSDKPasskeysUser* user,
    VornikError** error) {
  return guarded(error, [&] {
    // The new response gets its own user handle; handles borrowed from the source are not shared.
    return new VSSDKPasskeysRegisterResponse(requireHandle(response, "response")->value.copy(
        requireText(challenge, "challenge"), requireHandle(user, "user")->value));
  });
}
const char* VSSDKPasskeysRegisterResponse_challenge(const VSSDKPasskeysRegisterResponse* response) {
  return quietly([&] { return requireHandle(response, "response")->value.challenge().c_str(); });
}
VSSDKPasskeysUser* VSSDKPasskeysRegisterResponse_user(const VSSDKPasskeysRegisterResponse* response) {
  // Borrowed child handle that lives as long as the response; the caller must not release it.
  return quietly([&] { return requireHandle(response, "response")->user.get(); });
}

VSSDKPasskeysAuthenticateResponse* VSSDKPasskeysAuthenticateResponse_initWithChallenge_userId(const char* challenge,
                                                                                             const char* userId,
                                                                                             VornikError** error) {
  // userId is optional; NULL leaves it absent, which the getter then answers as NULL.
  return guarded(error, [&] {
    return new VSSDKPasskeysAuthenticateResponse(
        passkeys::PasskeysAuthenticateResponse(requireText(challenge, "challenge"), optionalText(userId)));
  });
}
VSSDKPasskeysAuthenticateResponse* VSSDKPasskeysAuthenticateResponse_doCopyChallenge_userId(
    const VSSDKPasskeysAuthenticateResponse* response, const char* challenge, const char* userId, VornikError** error) {
  // A NULL userId in the copy clears the field instead of keeping the source's value.
  return guarded(error, [&] {
    return new VSSDKPasskeysAuthenticateResponse(
        requireHandle(response, "response")->value.copy(requireText(challenge, "challenge"), optionalText(userId)));
  });
}
const char* VSSDKPasskeysAuthenticateResponse_challenge(const VSSDKPasskeysAuthenticateResponse* response) {
  return quietly([&] { return requireHandle(response, "response")->value.challenge().c_str(); });
}
const char* VSSDKPasskeysAuthenticateResponse_userId(const VSSDKPasskeysAuthenticateResponse* response) {
  return quietly([&] {
    // A NULL response and an absent userId both answer NULL.
    const auto* record = handleOrNull(response);
    return record == nullptr || !record->value.userId() ? nullptr : record->value.userId()->c_str();
  });
}

}  // extern "C"
