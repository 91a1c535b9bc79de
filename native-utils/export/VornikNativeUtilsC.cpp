/*
 * Exposes the native encryption manager, CAPTCHA provider, DFP provider and reCAPTCHA client to C
 * callers, each behind a handle type derived from Object. Synchronous functions run the native
 * call either through withError, which turns a failure into a VornikError via nativeErrorOf, or
 * through quietly, which answers false or NULL with no error as the header promises. Asynchronous
 * functions go through runAsync: the first lambda starts the work, and the second answers the
 * completion when the call cannot start. Shared providers and the shared manager live in
 * function-local statics marked Immortal, while owned managers and reCAPTCHA client handles are
 * released by the host.
 */
#include "vornik/native-utils/export/VornikNativeUtilsC.h"

#include <cstdlib>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "vornik/native-utils/VornikCAPTCHAProvider.h"
#include "vornik/native-utils/VornikDFPProvider.h"
#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/platform/recaptcha/Recaptcha.h"
#include "vornik/platform/export/CInterface.h"
#include "vornik/platform/foundation/Throwable.h"

using vornik::platform::WipedOnExit;
using vornik::platform::capi::bytesOf;
using vornik::platform::capi::Claim;
using vornik::platform::capi::copyText;
using vornik::platform::capi::failNullArgument;
using vornik::platform::capi::guarded;
using vornik::platform::capi::newError;
using vornik::platform::capi::Object;
using vornik::platform::capi::optionalHandle;
using vornik::platform::capi::quietly;
using vornik::platform::capi::requireHandle;
using vornik::platform::capi::requireText;
using vornik::platform::capi::runAsync;

using Manager = vornik::native::VornikEncryptionManager;
using CaptchaProvider = vornik::native::VornikCAPTCHAProvider;
using DfpProvider = vornik::native::VornikDFPProvider;

// A manager: the process-wide one (immortal) or one of the host's own.
struct VornikEncryptionManager final : Object {
  // The manager reference binds to *owned, which works only because owned is declared before
  // manager; member initialization follows declaration order, so swapping the two fields would
  // dereference an empty pointer.
  explicit VornikEncryptionManager(std::unique_ptr<Manager> own)
      : Object("VornikEncryptionManager"), owned(std::move(own)), manager(*owned) {}
  // Wraps the process-wide manager: owned stays empty, so the handle never destroys the manager it
  // refers to.
  explicit VornikEncryptionManager(Manager& shared)
      : Object("VornikEncryptionManager", Immortal{}), manager(shared) {}
  // Empty for the shared manager; for an owned one, destroying this handle destroys the manager
  // with it.
  const std::unique_ptr<Manager> owned;
  Manager& manager;
};

// Built in this file only by VornikCAPTCHAProvider_shared, so every such handle is immortal and
// refers to the process-wide provider.
struct VornikCAPTCHAProvider final : Object {
  explicit VornikCAPTCHAProvider(CaptchaProvider& shared)
      : Object("VornikCAPTCHAProvider", Immortal{}), provider(shared) {}
  CaptchaProvider& provider;
};

// Built in this file only by VornikDFPProvider_shared; like the CAPTCHA handle, it is immortal and
// borrows the process-wide provider.
struct VornikDFPProvider final : Object {
  explicit VornikDFPProvider(DfpProvider& shared) : Object("VornikDFPProvider", Immortal{}), provider(shared) {}
  DfpProvider& provider;
};

// One reference to a client of the service.
struct VornikRecaptchaClient final : Object {
  // Each handle holds its own shared_ptr reference, so releasing one handle leaves the client
  // alive for the other handles and the providers that still hold it.
  explicit VornikRecaptchaClient(std::shared_ptr<vornik::platform::recaptcha::RecaptchaClient> client)
      : Object("VornikRecaptchaClient"), client(std::move(client)) {}
  const std::shared_ptr<vornik::platform::recaptcha::RecaptchaClient> client;
};

namespace {

namespace recaptcha = vornik::platform::recaptcha;

// The library's errors: a platform error as it is; any other failure in the manager's domain with
// code 0 and the failure's text.
vornik::platform::Error nativeErrorOf(std::exception_ptr failure) {
  // Rethrows the failure to test its type. A std::bad_alloc, for example, falls to the second
  // branch and becomes code 0 in kVornikEncryptionErrorDomain, with describeException's text as
  // its description.
  try {
    std::rethrow_exception(failure);
  } catch (const vornik::platform::Error& e) {
    return e;
  } catch (...) {
    return vornik::platform::Error(
        vornik::native::kVornikEncryptionErrorDomain, 0,
        {{vornik::platform::kLocalizedDescriptionKey, vornik::platform::describeException(failure)}});
  }
}

// The host's bytes, borrowed for the call: keys and plain texts reach the manager's native forms
// without a copy, and secrets come back in storage that is wiped when freed, so that nothing of
// them is left in memory of ours.
std::span<const std::uint8_t> spanOf(const std::uint8_t* bytes, std::size_t length, const char* argument) {
  // A NULL pointer is accepted only with length 0, which yields an empty span (for example,
  // encrypting empty plain text); NULL with length 5 is reported as a NULL argument under the
  // given name.
  if (bytes == nullptr && length != 0) failNullArgument(argument);
  return {bytes, length};
}

// Checks the handle through requireHandle, then reaches the wrapped manager, whether it is shared
// or owned.
Manager& managerOf(VornikEncryptionManager* manager) { return requireHandle(manager, "manager")->manager; }

// Runs a native form of the manager: a failure goes to `*error`.
template <class F>
bool withError(VornikError** error, F&& call) noexcept {
  // The lambda answers true after a normal return; any exception from call is mapped by
  // nativeErrorOf into the error slot instead.
  return guarded(
      error,
      [&] {
        call();
        return true;
      },
      nativeErrorOf);
}

// The result slot of a form, required.
VornikBytes* resultSlot(VornikBytes* result, const char* name) { return requireHandle(result, name); }

// A key of an earlier install into `result`; false when there is none.
template <class Read>
bool legacyKey(VornikEncryptionManager* manager, VornikBytes* result, Read read) {
  // Runs under quietly, so neither a failed read nor a NULL handle produces an error, matching the
  // header's promise of false on any failure.
  return quietly([&] {
    auto* out = resultSlot(result, "result");
    auto answer = read(managerOf(manager));
    // Wipes the native answer when the scope ends, whether bytesOf succeeded or threw.
    const WipedOnExit wiped(answer);
    // When there is no earlier key, the result slot is left untouched and false is answered.
    if (answer) *out = bytesOf(answer->vector());
    return answer.has_value();
  });
}

// A failure of the service as a native error: the library's code and message, else code 0 and the
// failure's description.
vornik::platform::Error recaptchaErrorOf(std::exception_ptr failure) {
  // Stays 0 for anything other than a RecaptchaError; for example, the InvalidArgumentException
  // raised by the timeout check arrives here with code 0 and its described text.
  std::int64_t code = 0;
  std::string message;
  try {
    std::rethrow_exception(failure);
  } catch (const recaptcha::RecaptchaError& e) {
    code = static_cast<std::int64_t>(e.code());
    message = e.errorMessage();
  } catch (...) {
    message = vornik::platform::describeException(failure);
  }
  return vornik::platform::Error("com.vornik.native.recaptcha", code,
                                 {{vornik::platform::kLocalizedDescriptionKey, message}});
}

// Calls a completion of the service with a value or the failure as a borrowed error.
template <class Callback, class Value>
void callRecaptcha(Callback completion, void* context, const std::exception_ptr& failure, Value value) noexcept {
  // An error is built only on failure, and the value is replaced by nullptr in that case, so the
  // completion sees either (value, NULL) or (NULL, error). The error is released right after the
  // call, so it is only borrowed.
  VornikError* error = failure ? newError(failure, recaptchaErrorOf) : nullptr;
  completion(context, failure ? nullptr : value, error);
  VornikRelease(error);
}

}  // namespace

extern "C" {

VornikEncryptionManager* VornikEncryptionManager_shared(void) {
  return quietly([]() -> VornikEncryptionManager* {
    // Function-local static initialization happens once, even across threads. If new throws, the
    // static stays uninitialized and the next call tries again. The pointer is never deleted.
    static VornikEncryptionManager* const shared = new VornikEncryptionManager(Manager::shared());
    return shared;
  });
}

VornikEncryptionManager* VornikEncryptionManager_init(void) {
  // The caller owns the returned handle; releasing it destroys this private manager through owned.
  return quietly([] { return new VornikEncryptionManager(std::make_unique<Manager>()); });
}

bool VornikEncryptionManager_getEncryptionKeyWithName_error(VornikEncryptionManager* manager, const char* name,
                                                            VornikBytes* key, VornikError** error) {
  return withError(error, [&] {
    // The key slot is checked before the keychain is touched, so a NULL slot fails without reading
    // or creating any item.
    auto* out = resultSlot(key, "key");
    *out = bytesOf(managerOf(manager).getEncryptionKey(requireText(name, "name")));
  });
}

bool VornikEncryptionManager_encryptDataWithPlainText_withKeyData_error(VornikEncryptionManager* manager,
                                                                        const uint8_t* plainText,
                                                                        size_t plainTextLength, const uint8_t* keyData,
                                                                        size_t keyLength, VornikBytes* result,
                                                                        VornikError** error) {
  return withError(error, [&] {
    // As with every result-returning form, the slot is validated before the native work, so a NULL
    // slot leaves no half-done encryption.
    auto* out = resultSlot(result, "result");
    *out = bytesOf(managerOf(manager).encryptData(spanOf(plainText, plainTextLength, "plainText"),
                                                  spanOf(keyData, keyLength, "keyData")));
  });
}

bool VornikEncryptionManager_decryptDataWithEncryptedData_withKeyData_error(
    VornikEncryptionManager* manager, const uint8_t* encryptedData, size_t encryptedLength, const uint8_t* keyData,
    size_t keyLength, VornikBytes* result, VornikError** error) {
  return withError(error, [&] {
    auto* out = resultSlot(result, "result");
    *out = bytesOf(managerOf(manager).decryptData(spanOf(encryptedData, encryptedLength, "encryptedData"),
                                                  spanOf(keyData, keyLength, "keyData")));
  });
}

bool VornikEncryptionManager_deleteEncryptionKeyWithName_error(VornikEncryptionManager* manager, const char* name,
                                                               VornikError** error) {
  // Has no result slot; only the handle and name are checked before the deletion runs.
  return withError(error, [&] { managerOf(manager).deleteEncryptionKey(requireText(name, "name")); });
}

bool VornikEncryptionManager_persistBiometricKeyDataWithName_keyData_error(VornikEncryptionManager* manager,
                                                                           const char* name, const uint8_t* keyData,
                                                                           size_t keyLength, VornikError** error) {
  return withError(error, [&] {
    managerOf(manager).persistBiometricKeyData(requireText(name, "name"), spanOf(keyData, keyLength, "keyData"));
  });
}

bool VornikEncryptionManager_getBiometricKeyDataWithName_error(VornikEncryptionManager* manager, const char* name,
                                                               VornikBytes* result, VornikError** error) {
  return withError(error, [&] {
    auto* out = resultSlot(result, "result");
    *out = bytesOf(managerOf(manager).getBiometricKeyData(requireText(name, "name")));
  });
}

bool VornikEncryptionManager_generateCodeVerifier(VornikEncryptionManager* manager, VornikBytes* result) {
  // Runs under quietly, not withError, since this form has no error parameter; a failure only
  // answers false.
  return quietly([&] {
    auto* out = resultSlot(result, "result");
    *out = bytesOf(managerOf(manager).generateCodeVerifier().vector());
    return true;
  });
}

bool VornikEncryptionManager_generateCodeChallengeWithChallenge(VornikEncryptionManager* manager,
                                                                const uint8_t* challenge, size_t length,
                                                                VornikBytes* result) {
  return quietly([&] {
    auto* out = resultSlot(result, "result");
    *out = bytesOf(managerOf(manager).generateCodeChallenge(spanOf(challenge, length, "challenge")));
    return true;
  });
}

bool VornikEncryptionManager_generateEd25519KeyPair(VornikEncryptionManager* manager, VornikBytes* publicKey,
                                                    VornikBytes* privateKey) {
  return quietly([&] {
    // Both slots are checked before any key is generated, so a NULL slot wastes no key material.
    requireHandle(publicKey, "publicKey");
    requireHandle(privateKey, "privateKey");
    auto pair = managerOf(manager).generateEd25519KeyPair();
    auto& secret = pair.at("privateKey");
    // The private key is wiped when the lambda exits, on success and on a throw alike.
    const WipedOnExit wiped(secret);
    VornikBytes first = bytesOf(pair.at("publicKey").vector());
    // If building the private key's bytes throws, the public key's buffer is freed before
    // rethrowing. Since publicKey is written last, either both slots are filled or neither is.
    try {
      *privateKey = bytesOf(secret.vector());
    } catch (...) {
      VornikFree(first.bytes);
      throw;
    }
    *publicKey = first;
    return true;
  });
}

bool VornikEncryptionManager_signEd25519WithKey_challenge_error(VornikEncryptionManager* manager, const uint8_t* key,
                                                                size_t keyLength, const uint8_t* challenge,
                                                                size_t challengeLength, VornikBytes* result,
                                                                VornikError** error) {
  return withError(error, [&] {
    auto* out = resultSlot(result, "result");
    *out = bytesOf(managerOf(manager).signEd25519(spanOf(key, keyLength, "key"),
                                                  spanOf(challenge, challengeLength, "challenge")));
  });
}

bool VornikEncryptionManager_deriveEd25519PublicKeyFromPrivateKeyBytesWithPrivateKeyData_error(
    VornikEncryptionManager* manager, const uint8_t* privateKeyData, size_t length, VornikBytes* result,
    VornikError** error) {
  return withError(error, [&] {
    auto* out = resultSlot(result, "result");
    *out = bytesOf(managerOf(manager).deriveEd25519PublicKeyFromPrivateKeyBytes(
        spanOf(privateKeyData, length, "privateKeyData")));
  });
}

bool VornikEncryptionManager_getLegacyNativeEncryptionKey(VornikEncryptionManager* manager, VornikBytes* result) {
  return legacyKey(manager, result, [](Manager& m) { return m.getLegacyNativeEncryptionKey(); });
}

bool VornikEncryptionManager_getLegacyReactNativeEncryptionKey(VornikEncryptionManager* manager, VornikBytes* result) {
  return legacyKey(manager, result, [](Manager& m) { return m.getLegacyReactNativeEncryptionKey(); });
}

char* VornikEncryptionManager_decryptDataFromLegacyInstallWithEncryptedData_keyData(VornikEncryptionManager* manager,
                                                                                    const uint8_t* encryptedData,
                                                                                    size_t encryptedLength,
                                                                                    const uint8_t* keyData,
                                                                                    size_t keyLength) {
  return quietly([&]() -> char* {
    auto text = managerOf(manager).decryptDataFromLegacyInstall(spanOf(encryptedData, encryptedLength, "encryptedData"),
                                                                spanOf(keyData, keyLength, "keyData"));
    // The decrypted text is wiped on exit; the caller receives only the copy made by copyText, or
    // NULL when the manager answered no text.
    const WipedOnExit wiped(text);
    return text ? copyText(*text) : nullptr;
  });
}

VornikCAPTCHAProvider* VornikCAPTCHAProvider_shared(void) {
  return quietly([]() -> VornikCAPTCHAProvider* {
    static VornikCAPTCHAProvider* const shared = new VornikCAPTCHAProvider(CaptchaProvider::shared());
    return shared;
  });
}

bool VornikCAPTCHAProvider_isConfigured(VornikCAPTCHAProvider* provider) {
  return quietly([&] { return requireHandle(provider, "provider")->provider.isConfigured(); });
}

void VornikCAPTCHAProvider_executeRecaptchaWithCompletionHandler(VornikCAPTCHAProvider* provider,
                                                                 VornikNativeTextCompletion completion,
                                                                 void* context) {
  // The completion is reached only through claim(), in both the success block and the failure
  // lambda's path, which is how the header's exactly-once promise holds when the start throws.
  runAsync(
      [&](const Claim& claim) {
        std::function<void(std::string)> block;
        // A NULL completion leaves block empty; the provider still runs the work, and nothing is
        // called back.
        if (completion != nullptr) {
          block = [claim, completion, context](std::string token) {
            if (claim()) completion(context, token.c_str());
          };
        }
        requireHandle(provider, "provider")->provider.executeRecaptchaWithCompletionHandler(std::move(block));
      },
      [completion, context](std::exception_ptr) noexcept {
        // A start failure (such as a NULL provider) answers the empty text, as the header
        // promises, rather than passing an error.
        if (completion != nullptr) completion(context, "");
      });
}

void VornikCAPTCHAProvider_setCaptchaClientWithSiteKey_completionHandler(VornikCAPTCHAProvider* provider,
                                                                         const char* siteKey,
                                                                         VornikNativeVoidCompletion completion,
                                                                         void* context) {
  // A NULL siteKey makes requireText throw inside the first lambda, so nothing is fetched and the
  // second lambda still calls the completion.
  runAsync(
      [&](const Claim& claim) {
        std::function<void()> block;
        if (completion != nullptr) {
          block = [claim, completion, context] {
            if (claim()) completion(context);
          };
        }
        requireHandle(provider, "provider")->provider.setCaptchaClientWithSiteKey(requireText(siteKey, "siteKey"),
                                                                                  std::move(block));
      },
      [completion, context](std::exception_ptr) noexcept {
        if (completion != nullptr) completion(context);
      });
}

VornikRecaptchaClient* VornikCAPTCHAProvider_captchaClient(VornikCAPTCHAProvider* provider) {
  return quietly([&]() -> VornikRecaptchaClient* {
    // A NULL provider is answered with NULL before requireHandle, so no failure is raised for it.
    if (provider == nullptr) return nullptr;
    auto client = requireHandle(provider, "provider")->provider.captchaClient();
    // Each call makes a new handle with its own reference, which the caller must release; no
    // client held gives NULL.
    return client ? new VornikRecaptchaClient(std::move(client)) : nullptr;
  });
}

void VornikCAPTCHAProvider_setCaptchaClient(VornikCAPTCHAProvider* provider, VornikRecaptchaClient* client) {
  quietly([&] {
    // A NULL provider returns at once; a NULL client is passed through as nullptr, so the provider
    // ends up holding none.
    if (provider == nullptr) return;
    const auto* chosen = optionalHandle(client, "client");
    requireHandle(provider, "provider")->provider.setCaptchaClient(chosen == nullptr ? nullptr : chosen->client);
  });
}

void VornikRecaptchaClient_fetchClientWithSiteKey_completionHandler(const char* siteKey,
                                                                    VornikRecaptchaClientCompletion completion,
                                                                    void* context) {
  runAsync(
      [&](const Claim& claim) {
        recaptcha::fetchClient(requireText(siteKey, "siteKey"),
                               [claim, completion, context](std::exception_ptr failure,
                                                            std::shared_ptr<recaptcha::RecaptchaClient> client) {
                                 // claim() is consulted even when completion is NULL; the work has
                                 // already run, and nothing more is done.
                                 if (!claim() || completion == nullptr) return;
                                 VornikRecaptchaClient* handle = nullptr;
                                 try {
                                   // A success without a client is turned into an Unknown
                                   // RecaptchaError, so the completion never receives both NULL
                                   // values.
                                   if (!failure && !client) {
                                     throw recaptcha::RecaptchaError(recaptcha::RecaptchaErrorCode::Unknown,
                                                                     "The service answered no client");
                                   }
                                   // If new throws, the catch records it as the failure, which
                                   // reaches the completion with code 0 through recaptchaErrorOf.
                                   if (!failure) handle = new VornikRecaptchaClient(std::move(client));
                                 } catch (...) {
                                   failure = std::current_exception();
                                 }
                                 callRecaptcha(completion, context, failure, handle);
                                 // The handle is released once the completion returns; a
                                 // completion that wants to keep the client must retain it first.
                                 VornikRelease(handle);
                               });
      },
      [completion, context](std::exception_ptr failure) noexcept {
        if (completion != nullptr) callRecaptcha(completion, context, failure, static_cast<VornikRecaptchaClient*>(nullptr));
      });
}

void VornikRecaptchaClient_executeAction_timeout_completionHandler(VornikRecaptchaClient* client, const char* action,
                                                                   int64_t timeoutMillis,
                                                                   VornikRecaptchaTokenCompletion completion,
                                                                   void* context) {
  runAsync(
      [&](const Claim& claim) {
        const auto* recaptchaClient = requireHandle(client, "client");
        // For example, 3153600000001 is refused here; the throw reaches the second lambda and
        // reports code 0 with this message.
        if (timeoutMillis > VORNIK_RECAPTCHA_MAX_TIMEOUT_MILLIS) {
          throw vornik::platform::InvalidArgumentException(std::string("Timeout ") + std::to_string(timeoutMillis) +
                                                           " ms is above the longest timeout");
        }
        const auto timeout =
            timeoutMillis > 0 ? std::chrono::milliseconds(timeoutMillis) : recaptcha::kDefaultExecuteTimeout;
        const auto chosen = action == nullptr ? recaptcha::RecaptchaAction::login() : recaptcha::RecaptchaAction(action);
        recaptchaClient->client->execute(chosen, timeout, [claim, completion, context](std::exception_ptr failure, std::string token) {
          // The token's text lives only for this call, and on failure callRecaptcha passes NULL in
          // its place.
          if (claim() && completion != nullptr) callRecaptcha(completion, context, failure, token.c_str());
        });
      },
      [completion, context](std::exception_ptr failure) noexcept {
        if (completion != nullptr) callRecaptcha(completion, context, failure, static_cast<const char*>(nullptr));
      });
}

bool VornikRecaptchaClient_isEqual(const VornikRecaptchaClient* a, const VornikRecaptchaClient* b) {
  return quietly([&] {
    const auto* left = optionalHandle(a, "a");
    const auto* right = optionalHandle(b, "b");
    // Compares the wrapped clients, not the handles: two handles from separate captchaClient calls
    // on the same held client compare equal, and a NULL handle counts as no client.
    return (left == nullptr ? nullptr : left->client.get()) == (right == nullptr ? nullptr : right->client.get());
  });
}

VornikDFPProvider* VornikDFPProvider_shared(void) {
  return quietly([]() -> VornikDFPProvider* {
    static VornikDFPProvider* const shared = new VornikDFPProvider(DfpProvider::shared());
    return shared;
  });
}

void VornikDFPProvider_configureWithPublicToken_dfppaDomain(VornikDFPProvider* provider, const char* publicToken,
                                                            const char* dfppaDomain) {
  quietly([&] {
    // A NULL provider or token returns before any call, so the telemetry object is left
    // unconfigured rather than failed.
    if (provider == nullptr || publicToken == nullptr) return;
    requireHandle(provider, "provider")->provider.configure(publicToken,
                                                            vornik::platform::capi::optionalText(dfppaDomain));
  });
}

void VornikDFPProvider_getTelemetryIdWithCompletionHandler(VornikDFPProvider* provider,
                                                           VornikNativeTextCompletion completion, void* context) {
  runAsync(
      [&](const Claim& claim) {
        std::function<void(std::string)> block;
        if (completion != nullptr) {
          block = [claim, completion, context](std::string id) {
            if (claim()) completion(context, id.c_str());
          };
        }
        requireHandle(provider, "provider")->provider.getTelemetryIdWithCompletionHandler(std::move(block));
      },
      [completion, context](std::exception_ptr failure) noexcept {
        // If describing the failure itself throws, the empty text is sent instead, so the
        // completion still runs once and never receives NULL.
        if (completion == nullptr) return;
        std::string text;
        try {
          text = vornik::platform::describeException(failure);
        } catch (...) {
        }
        completion(context, text.c_str());
      });
}

}  // extern "C"
