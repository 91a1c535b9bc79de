/*
 * Exposes the storage layer's encryption client, encrypted persistence client and PKCE client,
 * along with their error types, as C functions over opaque handles. Each function runs its work
 * inside guarded, which also takes the error out-parameter, or inside quietly when there is no
 * such parameter. Inside, it checks handles with requireHandle and text with requireText, copies
 * pointer-and-length bytes with bytesFrom, and then calls the C++ object held in the handle's
 * value. Synchronous encryption calls write their bytes to a VornikBytes out-parameter through
 * bytesResult. Persistence and PKCE operations instead start work through startAsync and
 * startOnIo, and report to a C completion together with the caller's context. A persistence handle
 * is built from dispatcher, encryption and platform handles, while a PKCE handle is built from an
 * encryption handle and a persistence handle.
 */
#include "vornik/shared/export/VSSDKStorage.h"

#include "vornik/shared/common/encryption/PermanentKeyFailureException.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/encryption/VornikEncryptionError.h"
#include "vornik/shared/common/persistence/VornikPersistenceClient.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/shared/common/pkce/MissingPKCEException.h"
#include "vornik/shared/common/pkce/PKCEClient.h"
#include "vornik/shared/common/utils/StringExt.h"
#include "vornik/shared/export/CApiAsync.h"
#include "vornik/shared/ios/encryption/DataConversions.h"
#include "vornik/shared/export/Handles.h"

using namespace vornik::sdk;
using namespace vornik::sdk::capi;

// The persistence client keeps the handles it was built from, so that its readers answer borrowed
// handles.
struct VSSDKVornikPersistenceClient final : Object {
  // Retains each of the three handles, so they stay alive as long as this wrapper even after the
  // caller releases its own references. value is the C++ client that was already built from their
  // values.
  VSSDKVornikPersistenceClient(std::shared_ptr<persistence::VornikPersistenceClient> value, VSSDKDispatcher* dispatcher,
                               VSSDKVornikEncryptionClient* encryptionClient,
                               VSSDKVornikPlatformPersistenceClient* platformPersistenceClient)
      : Object("VSSDKVornikPersistenceClient"),
        value(std::move(value)),
        dispatcher(Ref<VSSDKDispatcher>::retain(dispatcher)),
        encryptionClient(Ref<VSSDKVornikEncryptionClient>::retain(encryptionClient)),
        platformPersistenceClient(Ref<VSSDKVornikPlatformPersistenceClient>::retain(platformPersistenceClient)) {}
  // The C++ client that removeKey calls; the PKCE constructor shares this same object, so both
  // wrappers act on one client.
  const std::shared_ptr<persistence::VornikPersistenceClient> value;
  // Answered without a new reference by the three reader functions; const, so a borrowed pointer
  // from a reader stays the same handle for the wrapper's whole life.
  const Ref<VSSDKDispatcher> dispatcher;
  const Ref<VSSDKVornikEncryptionClient> encryptionClient;
  const Ref<VSSDKVornikPlatformPersistenceClient> platformPersistenceClient;
};


namespace {

// Runs a synchronous encryption-client operation that answers bytes into `*result`.
template <class F>
bool bytesResult(const VSSDKVornikEncryptionClient* client, VornikBytes* result, VornikError** error, F&& operation) {
  // The client is checked before the result pointer, so a call with both null reports the client.
  // The operation runs only after both checks pass, and *result is assigned only if the operation
  // returns without throwing.
  return guarded(error, [&] {
    const auto& encryption = *requireHandle(client, "client")->value;
    requireHandle(result, "result");
    *result = bytesOf(operation(encryption));
    return true;
  });
}

// Hands a code pair, or none, to an object completion.
template <class Deliver>
void deliverPair(const Deliver& deliver, std::optional<data::PKCECodePair> pair, std::exception_ptr failure) noexcept {
  // Stays null unless a pair arrives with no failure, so the completion gets a null object both on
  // failure and when retrieve finds nothing stored.
  Ref<VSSDKPKCECodePair> handle;
  if (!failure && pair) {
    try {
      // If wrapping the pair throws, that exception becomes the reported failure instead of
      // escaping this noexcept function.
      handle = Ref<VSSDKPKCECodePair>::adopt(make<VSSDKPKCECodePair>(std::move(*pair)));
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // handle drops its reference when this function returns, after deliver, so the pair object is
  // only lent to the callback.
  deliver(failure, static_cast<void*>(handle.get()));
}

// Raises the failure of the members that need a serializer of the value, which C cannot give.
[[noreturn]] void failWithoutSerializer(const char* member) {
  // Thrown from inside the async body, so save and get report it through their completion rather
  // than from the call itself.
  throw vornik::platform::IllegalStateException(std::string(member) +
                                                " needs the value's serializer and is not available on the exported interface");
}

}  // namespace

extern "C" {

// A null message fails through error, and no exception object is created.
VSSDKVornikEncryptionError* VSSDKVornikEncryptionError_initWithMessage(const char* message, VornikError** error) {
  return guarded(error, [&] { return newFailure<encryption::VornikEncryptionError>(requireText(message, "message")); });
}

VSSDKEd25519Error* VSSDKEd25519Error_initWithMessage(const char* message, VornikError** error) {
  return guarded(error, [&] { return newFailure<encryption::Ed25519Error>(requireText(message, "message")); });
}

// There is no error out-parameter here. A null cause gives an exception with no cause; any other
// cause is checked and converted with exceptionOf.
VSSDKPermanentKeyFailureException* VSSDKPermanentKeyFailureException_initWithCause(VornikException* cause) {
  return quietly([&] {
    return newFailure<encryption::PermanentKeyFailureException>(cause == nullptr ? nullptr : exceptionOf(requireHandle(cause, "cause")));
  });
}

bool VSSDKPermanentKeyFailureException_isEqual(const VSSDKPermanentKeyFailureException* a,
                                              const VSSDKPermanentKeyFailureException* b) {
  // Gives true only when both handles cast to PermanentKeyFailureException and their values
  // compare equal; a null handle or one of another class gives false.
  return quietly([&] {
    const auto* left = errorAs<encryption::PermanentKeyFailureException>(a);
    const auto* right = errorAs<encryption::PermanentKeyFailureException>(b);
    return left != nullptr && right != nullptr && *left == *right;
  });
}

int32_t VSSDKPermanentKeyFailureException_hash(const VSSDKPermanentKeyFailureException* failure) {
  return quietly([&]() -> int32_t {
    // errorAs gives null for a handle of another class, so requireHandle treats it exactly like a
    // null handle, and quietly decides the answer.
    const auto* e = errorAs<encryption::PermanentKeyFailureException>(failure);
    return requireHandle(e, "e")->hash();
  });
}

VSSDKPermanentKeyFailureException* VSSDKPermanentKeyFailureException_doCopyCause(
    const VSSDKPermanentKeyFailureException* failure, VornikException* cause, VornikError** error) {
  // Builds a new exception handle from a copy of failure with the cause replaced; the const
  // original is left unchanged.
  return guarded(error, [&]() -> VornikException* {
    const auto* e = errorAs<encryption::PermanentKeyFailureException>(failure);
    // A handle of another exception class is reported as a null argument, the same as a real null.
    if (e == nullptr) failNullArgument("failure (a PermanentKeyFailureException)");
    return newException(std::make_exception_ptr(e->copy(cause == nullptr ? nullptr : exceptionOf(requireHandle(cause, "cause")))));
  });
}

// Takes no arguments and has no error parameter, so any failure in creating it is left to quietly.
VSSDKMissingPKCEException* VSSDKMissingPKCEException_init(void) {
  return quietly([] { return newFailure<pkce::MissingPKCEException>(); });
}

bool VSSDKVornikEncryptionClientFunctions_toByteArray(const uint8_t* data, size_t length, VornikBytes* result,
                                                      VornikError** error) {
  // The result pointer is checked before the input bytes, so a null result fails first. The input
  // is copied into a platform Data, converted, and the answer is copied into an owned VornikBytes.
  return guarded(error, [&] {
    auto* out = requireHandle(result, "result");
    const auto bytes = bytesFrom(data, length, "data");
    *out = bytesOf(encryption::toByteArray(vornik::platform::Data(bytes)));
    return true;
  });
}

bool VSSDKByteArray_toNSData(const uint8_t* bytes, size_t length, VornikBytes* result, VornikError** error) {
  // The same shape as toByteArray, but the platform data object that toNSData answers is flattened
  // back to bytes with vector().
  return guarded(error, [&] {
    auto* out = requireHandle(result, "result");
    *out = bytesOf(encryption::toNSData(bytesFrom(bytes, length, "bytes")).vector());
    return true;
  });
}

VSSDKVornikEncryptionClient* VSSDKVornikEncryptionClient_init(VornikError** error) {
  // Each handle owns a new shared C++ client. Persistence and PKCE clients built from this handle
  // share that same object through value.
  return guarded(error, [] {
    return make<VSSDKVornikEncryptionClient>(std::make_shared<encryption::VornikEncryptionClient>());
  });
}

bool VSSDKVornikEncryptionClient_encryptData(const VSSDKVornikEncryptionClient* client, const uint8_t* data,
                                             size_t length, VornikBytes* result, VornikError** error) {
  // The input bytes are copied inside the operation, after bytesResult has checked client and
  // result, so a bad client is reported before a bad data pointer.
  return bytesResult(client, result, error, [&](const encryption::VornikEncryptionClient& c) {
    return c.encrypt(bytesFrom(data, length, "data"));
  });
}

bool VSSDKVornikEncryptionClient_decryptData(const VSSDKVornikEncryptionClient* client, const uint8_t* data,
                                             size_t length, VornikBytes* result, VornikError** error) {
  // The same order of checks as encryptData, with decrypt in place of encrypt.
  return bytesResult(client, result, error, [&](const encryption::VornikEncryptionClient& c) {
    return c.decrypt(bytesFrom(data, length, "data"));
  });
}

bool VSSDKVornikEncryptionClient_createBiometricKeyName_data(const VSSDKVornikEncryptionClient* client,
                                                             const char* name, const uint8_t* data, size_t length,
                                                             VornikError** error) {
  // There are no result bytes; true means the C++ client stored the item without throwing.
  return guarded(error, [&] {
    requireHandle(client, "client")->value->createBiometricKey(requireText(name, "name"), bytesFrom(data, length, "data"));
    return true;
  });
}

bool VSSDKVornikEncryptionClient_retrieveBiometricKeyName(const VSSDKVornikEncryptionClient* client, const char* name,
                                                          VornikBytes* result, VornikError** error) {
  // name is checked inside the operation, so a null name is reported only after the client and
  // result checks pass.
  return bytesResult(client, result, error, [&](const encryption::VornikEncryptionClient& c) {
    return c.retrieveBiometricKey(requireText(name, "name"));
  });
}

bool VSSDKVornikEncryptionClient_deleteBiometricKeyName(const VSSDKVornikEncryptionClient* client, const char* name,
                                                        VornikError** error) {
  // Unlike the readers, this uses guarded directly because there is no result to write.
  return guarded(error, [&] {
    requireHandle(client, "client")->value->deleteBiometricKey(requireText(name, "name"));
    return true;
  });
}

bool VSSDKVornikEncryptionClient_deleteKey(const VSSDKVornikEncryptionClient* client, VornikError** error) {
  // Deletes through the shared C++ client, so every persistence or PKCE client built on this
  // handle sees the key gone.
  return guarded(error, [&] {
    requireHandle(client, "client")->value->deleteKey();
    return true;
  });
}

bool VSSDKVornikEncryptionClient_generateCodeVerifier(const VSSDKVornikEncryptionClient* client, VornikBytes* result,
                                                      VornikError** error) {
  // Needs nothing from the caller but the client, so the lambda captures nothing.
  return bytesResult(client, result, error,
                     [](const encryption::VornikEncryptionClient& c) { return c.generateCodeVerifier(); });
}

bool VSSDKVornikEncryptionClient_generateCodeChallengeCodeVerifier(const VSSDKVornikEncryptionClient* client,
                                                                   const uint8_t* codeVerifier, size_t length,
                                                                   VornikBytes* result, VornikError** error) {
  // codeVerifier is copied into a fresh buffer before hashing, so the caller's buffer can change
  // once the call returns.
  return bytesResult(client, result, error, [&](const encryption::VornikEncryptionClient& c) {
    return c.generateCodeChallenge(bytesFrom(codeVerifier, length, "codeVerifier"));
  });
}

bool VSSDKVornikEncryptionClient_signEd25519Key_data(const VSSDKVornikEncryptionClient* client, const uint8_t* key,
                                                     size_t keyLength, const uint8_t* data, size_t dataLength,
                                                     VornikBytes* result, VornikError** error) {
  // Both key and data are copied before signing. If both are bad, the key, as the first argument,
  // is the one checked first in the usual case, though C++ does not fix the order in which
  // arguments are evaluated.
  return bytesResult(client, result, error, [&](const encryption::VornikEncryptionClient& c) {
    return c.signEd25519(bytesFrom(key, keyLength, "key"), bytesFrom(data, dataLength, "data"));
  });
}

VSSDKEd25519KeyPair* VSSDKVornikEncryptionClient_generateEd25519KeyPair(const VSSDKVornikEncryptionClient* client,
                                                                        VornikError** error) {
  // Returns a new owned key-pair handle wrapping what the C++ client generated.
  return guarded(error, [&] {
    return make<VSSDKEd25519KeyPair>(requireHandle(client, "client")->value->generateEd25519KeyPair());
  });
}

bool VSSDKVornikEncryptionClient_deriveEd25519PublicKeyFromPrivateKeyBytesPrivateKeyBytes(
    const VSSDKVornikEncryptionClient* client, const uint8_t* privateKeyBytes, size_t length, VornikBytes* result,
    VornikError** error) {
  // Only privateKeyBytes is needed, because the public key is derived from it.
  return bytesResult(client, result, error, [&](const encryption::VornikEncryptionClient& c) {
    return c.deriveEd25519PublicKeyFromPrivateKeyBytes(bytesFrom(privateKeyBytes, length, "privateKeyBytes"));
  });
}

VSSDKVornikPersistenceClient* VSSDKVornikPersistenceClient_initWithDispatcher_encryptionClient_platformPersistenceClient(
    VSSDKDispatcher* dispatcher, VSSDKVornikEncryptionClient* encryptionClient,
    VSSDKVornikPlatformPersistenceClient* platformPersistenceClient, VornikError** error) {
  // All three handles are checked before anything is built, so a null one fails before any client
  // is allocated.
  return guarded(error, [&] {
    auto* io = requireHandle(dispatcher, "dispatcher");
    auto* encryption = requireHandle(encryptionClient, "encryptionClient");
    auto* platform = requireHandle(platformPersistenceClient, "platformPersistenceClient");
    // The C++ client receives the values of the three handles, while the wrapper retains the
    // handles themselves.
    auto value = std::make_shared<persistence::VornikPersistenceClient>(io->value, encryption->value, platform->value);
    return new VSSDKVornikPersistenceClient(std::move(value), io, encryption, platform);
  });
}

VSSDKDispatcher* VSSDKVornikPersistenceClient_dispatcher(const VSSDKVornikPersistenceClient* client) {
  // Answers the retained handle without adding a reference, so the pointer is valid only while
  // client is alive.
  return quietly([&] { return requireHandle(client, "client")->dispatcher.get(); });
}
VSSDKVornikEncryptionClient* VSSDKVornikPersistenceClient_encryptionClient(const VSSDKVornikPersistenceClient* client) {
  return quietly([&] { return requireHandle(client, "client")->encryptionClient.get(); });
}
VSSDKVornikPlatformPersistenceClient* VSSDKVornikPersistenceClient_platformPersistenceClient(
    const VSSDKVornikPersistenceClient* client) {
  return quietly([&] { return requireHandle(client, "client")->platformPersistenceClient.get(); });
}

void VSSDKVornikPersistenceClient_saveKey_data_completionHandler(VSSDKVornikPersistenceClient*, const char*,
                                                                 const char*, VSSDKVoidCompletion completion,
                                                                 void* context) {
  // Every argument except completion and context is ignored, and the body fails at once.
  startAsync(completion, context, [](auto) { failWithoutSerializer("save"); });
}

void VSSDKVornikPersistenceClient_getKey_default_completionHandler(VSSDKVornikPersistenceClient*, const char*,
                                                                   const char*, VSSDKTextCompletion completion,
                                                                   void* context) {
  // Like save, nothing is read from client, key or defaultValue before the failure is raised.
  startAsync(completion, context, [](auto) { failWithoutSerializer("get"); }, nullptr);
}

void VSSDKVornikPersistenceClient_removeKey_completionHandler(VSSDKVornikPersistenceClient* client, const char* key,
                                                              VSSDKVoidCompletion completion, void* context) {
  startAsync(completion, context, [&](auto deliver) {
    // The continuation captures keep, so the wrapper, and with it its client, outlives a caller
    // who releases the handle before remove finishes.
    auto keep = Ref<VSSDKVornikPersistenceClient>::retain(requireHandle(client, "client"));
    // The key is checked and copied before the I/O work starts. The continuation only forwards the
    // failure, null on success, to the completion.
    startOnIo(keep->value->remove(requireText(key, "key")),
              [keep, deliver](std::exception_ptr failure) { deliver(failure); });
  });
}

VSSDKPKCEClient* VSSDKPKCEClient_initWithEncryptionClient_persistenceClient(
    VSSDKVornikEncryptionClient* encryptionClient, VSSDKVornikPersistenceClient* persistenceClient,
    VornikError** error) {
  // The PKCE client shares the C++ encryption and persistence clients, not the handles, so the
  // handles are not kept alive by it.
  return guarded(error, [&] {
    return make<VSSDKPKCEClient>(
        std::make_shared<pkce::PKCEClient>(requireHandle(encryptionClient, "encryptionClient")->value,
                                           requireHandle(persistenceClient, "persistenceClient")->value));
  });
}

void VSSDKPKCEClient_createWithCompletionHandler(VSSDKPKCEClient* client, VSSDKObjectCompletion completion,
                                                 void* context) {
  startAsync(
      completion, context,
      [&](auto deliver) {
        // Retained for the same reason as in removeKey: the continuation holds keep until the
        // create work completes.
        auto keep = Ref<VSSDKPKCEClient>::retain(requireHandle(client, "client"));
        // create answers a pair or a failure, and deliverPair wraps the pair in a handle only for
        // the length of the callback.
        startOnIo(keep->value->create(), [keep, deliver](std::optional<data::PKCECodePair> pair, std::exception_ptr failure) {
          deliverPair(deliver, std::move(pair), std::move(failure));
        });
      },
      static_cast<void*>(nullptr));
}

void VSSDKPKCEClient_retrieveWithCompletionHandler(VSSDKPKCEClient* client, VSSDKObjectCompletion completion,
                                                   void* context) {
  startAsync(
      completion, context,
      [&](auto deliver) {
        auto keep = Ref<VSSDKPKCEClient>::retain(requireHandle(client, "client"));
        // retrieve answers an optional of an optional: the outer one empty on failure, the inner
        // one empty when nothing is stored.
        startOnIo(keep->value->retrieve(), [keep, deliver](std::optional<std::optional<data::PKCECodePair>> pair,
                                                             std::exception_ptr failure) {
          // Both kinds of empty collapse to nullopt here, so the completion sees a null object
          // whether or not a failure was also passed.
          deliverPair(deliver, pair ? std::move(*pair) : std::nullopt, std::move(failure));
        });
      },
      static_cast<void*>(nullptr));
}

void VSSDKPKCEClient_revokeWithCompletionHandler(VSSDKPKCEClient* client, VSSDKVoidCompletion completion,
                                                 void* context) {
  startAsync(completion, context, [&](auto deliver) {
    // The client is retained until revoke completes, as in the other asynchronous calls.
    auto keep = Ref<VSSDKPKCEClient>::retain(requireHandle(client, "client"));
    // Only the failure is passed on; a null failure means the stored pair was removed.
    startOnIo(keep->value->revoke(), [keep, deliver](std::exception_ptr failure) { deliver(failure); });
  });
}

char* VSSDKStringExtFunctions_vornikUrlEncode(const char* text) {
  // A null text answers null without calling the encoder; otherwise the encoded text is copied
  // into a new C string.
  return quietly([&]() -> char* { return text == nullptr ? nullptr : copyText(utils::vornikUrlEncode(text)); });
}

}  // extern "C"
