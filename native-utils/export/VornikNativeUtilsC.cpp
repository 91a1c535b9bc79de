#include "vornik/native-utils/export/VornikNativeUtilsC.h"

#include <cstdlib>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "vornik/native-utils/VornikCAPTCHAProvider.h"
#include "vornik/native-utils/VornikDFPProvider.h"
#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/platform/recaptcha/Recaptcha.h"
#include "vornik/platform/export/CInterface.h"
#include "vornik/platform/foundation/Throwable.h"

using vornik::platform::capi::bytesOf;
using vornik::platform::capi::Claim;
using vornik::platform::capi::copyText;
using vornik::platform::capi::failNullArgument;
using vornik::platform::capi::guarded;
using vornik::platform::capi::newError;
using vornik::platform::capi::Object;
using vornik::platform::capi::quietly;
using vornik::platform::capi::requireHandle;
using vornik::platform::capi::requireText;
using vornik::platform::capi::runAsync;

using Manager = vornik::native::VornikEncryptionManager;
using CaptchaProvider = vornik::native::VornikCAPTCHAProvider;
using DfpProvider = vornik::native::VornikDFPProvider;

// A manager: the process-wide one (immortal) or one of the host's own.
struct VornikEncryptionManager final : Object {
  explicit VornikEncryptionManager(std::unique_ptr<Manager> own)
      : Object("VornikEncryptionManager"), owned(std::move(own)), manager(*owned) {}
  explicit VornikEncryptionManager(Manager& shared)
      : Object("VornikEncryptionManager", Immortal{}), manager(shared) {}
  const std::unique_ptr<Manager> owned;
  Manager& manager;
};

struct VornikCAPTCHAProvider final : Object {
  explicit VornikCAPTCHAProvider(CaptchaProvider& shared)
      : Object("VornikCAPTCHAProvider", Immortal{}), provider(shared) {}
  CaptchaProvider& provider;
};

struct VornikDFPProvider final : Object {
  explicit VornikDFPProvider(DfpProvider& shared) : Object("VornikDFPProvider", Immortal{}), provider(shared) {}
  DfpProvider& provider;
};

// One reference to a client of the service.
struct VornikRecaptchaClient final : Object {
  explicit VornikRecaptchaClient(std::shared_ptr<vornik::platform::recaptcha::RecaptchaClient> client)
      : Object("VornikRecaptchaClient"), client(std::move(client)) {}
  const std::shared_ptr<vornik::platform::recaptcha::RecaptchaClient> client;
};

namespace {

using vornik::platform::Data;
namespace recaptcha = vornik::platform::recaptcha;

// The library's errors: a platform error as it is; any other failure in the manager's domain with
// code 0 and the failure's text.
vornik::platform::Error nativeErrorOf(std::exception_ptr failure) {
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

Data dataOf(const std::uint8_t* bytes, std::size_t length, const char* argument) {
  if (bytes == nullptr && length != 0) failNullArgument(argument);
  if (length == 0) return Data();
  return Data(std::vector<std::uint8_t>(bytes, bytes + length));
}

Manager& managerOf(VornikEncryptionManager* manager) { return requireHandle(manager, "manager")->manager; }

// Runs a selector form with an error slot: the result goes to `out` (when given), a failure to
// `*error`.
template <class F>
bool withSlot(VornikBytes* out, VornikError** error, F&& call) noexcept {
  return guarded(
      error,
      [&] {
        std::optional<vornik::platform::Error> slot;
        std::optional<Data> result = call(&slot);
        if (!result) throw slot ? std::move(*slot) : vornik::platform::Error(vornik::native::kVornikEncryptionErrorDomain, 0);
        if (out != nullptr) *out = bytesOf(result->vector());
        return true;
      },
      nativeErrorOf);
}

// The result slot of a form, required.
VornikBytes* resultSlot(VornikBytes* result, const char* name) { return requireHandle(result, name); }

// A failure of the service as a native error: the library's code and message, else code 0 and the
// failure's description.
vornik::platform::Error recaptchaErrorOf(std::exception_ptr failure) {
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
  VornikError* error = failure ? newError(failure, recaptchaErrorOf) : nullptr;
  completion(context, failure ? nullptr : value, error);
  VornikRelease(error);
}

}  // namespace

extern "C" {

VornikEncryptionManager* VornikEncryptionManager_shared(void) {
  return quietly([]() -> VornikEncryptionManager* {
    static VornikEncryptionManager* const shared = new VornikEncryptionManager(Manager::shared());
    return shared;
  });
}

VornikEncryptionManager* VornikEncryptionManager_init(void) {
  return quietly([] { return new VornikEncryptionManager(std::make_unique<Manager>()); });
}

bool VornikEncryptionManager_getEncryptionKeyWithName_error(VornikEncryptionManager* manager, const char* name,
                                                            VornikBytes* key, VornikError** error) {
  return withSlot(nullptr, error, [&](auto slot) {
    auto* out = resultSlot(key, "key");
    auto result = managerOf(manager).getEncryptionKeyWithName(requireText(name, "name"), slot);
    if (result) *out = bytesOf(result->vector());
    return result;
  });
}

bool VornikEncryptionManager_encryptDataWithPlainText_withKeyData_error(VornikEncryptionManager* manager,
                                                                        const uint8_t* plainText,
                                                                        size_t plainTextLength, const uint8_t* keyData,
                                                                        size_t keyLength, VornikBytes* result,
                                                                        VornikError** error) {
  return withSlot(nullptr, error, [&](auto slot) {
    auto* out = resultSlot(result, "result");
    auto answer = managerOf(manager).encryptDataWithPlainText(dataOf(plainText, plainTextLength, "plainText"),
                                                              dataOf(keyData, keyLength, "keyData"), slot);
    if (answer) *out = bytesOf(answer->vector());
    return answer;
  });
}

bool VornikEncryptionManager_decryptDataWithEncryptedData_withKeyData_error(
    VornikEncryptionManager* manager, const uint8_t* encryptedData, size_t encryptedLength, const uint8_t* keyData,
    size_t keyLength, VornikBytes* result, VornikError** error) {
  return withSlot(nullptr, error, [&](auto slot) {
    auto* out = resultSlot(result, "result");
    auto answer = managerOf(manager).decryptDataWithEncryptedData(dataOf(encryptedData, encryptedLength, "encryptedData"),
                                                                  dataOf(keyData, keyLength, "keyData"), slot);
    if (answer) *out = bytesOf(answer->vector());
    return answer;
  });
}

bool VornikEncryptionManager_deleteEncryptionKeyWithName_error(VornikEncryptionManager* manager, const char* name,
                                                               VornikError** error) {
  return withSlot(nullptr, error, [&](auto slot) -> std::optional<Data> {
    if (managerOf(manager).deleteEncryptionKeyWithName(requireText(name, "name"), slot)) return Data();
    return std::nullopt;
  });
}

bool VornikEncryptionManager_persistBiometricKeyDataWithName_keyData_error(VornikEncryptionManager* manager,
                                                                           const char* name, const uint8_t* keyData,
                                                                           size_t keyLength, VornikError** error) {
  return withSlot(nullptr, error, [&](auto slot) -> std::optional<Data> {
    if (managerOf(manager).persistBiometricKeyDataWithName(requireText(name, "name"),
                                                           dataOf(keyData, keyLength, "keyData"), slot)) {
      return Data();
    }
    return std::nullopt;
  });
}

bool VornikEncryptionManager_getBiometricKeyDataWithName_error(VornikEncryptionManager* manager, const char* name,
                                                               VornikBytes* result, VornikError** error) {
  return withSlot(nullptr, error, [&](auto slot) {
    auto* out = resultSlot(result, "result");
    auto answer = managerOf(manager).getBiometricKeyDataWithName(requireText(name, "name"), slot);
    if (answer) *out = bytesOf(answer->vector());
    return answer;
  });
}

bool VornikEncryptionManager_generateCodeVerifier(VornikEncryptionManager* manager, VornikBytes* result) {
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
    *out = bytesOf(managerOf(manager).generateCodeChallengeWithChallenge(dataOf(challenge, length, "challenge")).vector());
    return true;
  });
}

bool VornikEncryptionManager_generateEd25519KeyPair(VornikEncryptionManager* manager, VornikBytes* publicKey,
                                                    VornikBytes* privateKey) {
  return quietly([&] {
    requireHandle(publicKey, "publicKey");
    requireHandle(privateKey, "privateKey");
    auto pair = managerOf(manager).generateEd25519KeyPair();
    VornikBytes first = bytesOf(pair.at("publicKey").vector());
    try {
      *privateKey = bytesOf(pair.at("privateKey").vector());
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
  return withSlot(nullptr, error, [&](auto slot) {
    auto* out = resultSlot(result, "result");
    auto answer = managerOf(manager).signEd25519WithKey(dataOf(key, keyLength, "key"),
                                                        dataOf(challenge, challengeLength, "challenge"), slot);
    if (answer) *out = bytesOf(answer->vector());
    return answer;
  });
}

bool VornikEncryptionManager_deriveEd25519PublicKeyFromPrivateKeyBytesWithPrivateKeyData_error(
    VornikEncryptionManager* manager, const uint8_t* privateKeyData, size_t length, VornikBytes* result,
    VornikError** error) {
  return withSlot(nullptr, error, [&](auto slot) {
    auto* out = resultSlot(result, "result");
    auto answer = managerOf(manager).deriveEd25519PublicKeyFromPrivateKeyBytesWithPrivateKeyData(
        dataOf(privateKeyData, length, "privateKeyData"), slot);
    if (answer) *out = bytesOf(answer->vector());
    return answer;
  });
}

bool VornikEncryptionManager_getLegacyNativeEncryptionKey(VornikEncryptionManager* manager, VornikBytes* result) {
  return quietly([&] {
    auto* out = resultSlot(result, "result");
    auto answer = managerOf(manager).getLegacyNativeEncryptionKey();
    if (answer) *out = bytesOf(answer->vector());
    return answer.has_value();
  });
}

bool VornikEncryptionManager_getLegacyReactNativeEncryptionKey(VornikEncryptionManager* manager, VornikBytes* result) {
  return quietly([&] {
    auto* out = resultSlot(result, "result");
    auto answer = managerOf(manager).getLegacyReactNativeEncryptionKey();
    if (answer) *out = bytesOf(answer->vector());
    return answer.has_value();
  });
}

char* VornikEncryptionManager_decryptDataFromLegacyInstallWithEncryptedData_keyData(VornikEncryptionManager* manager,
                                                                                    const uint8_t* encryptedData,
                                                                                    size_t encryptedLength,
                                                                                    const uint8_t* keyData,
                                                                                    size_t keyLength) {
  return quietly([&]() -> char* {
    const auto text = managerOf(manager).decryptDataFromLegacyInstallWithEncryptedData(
        dataOf(encryptedData, encryptedLength, "encryptedData"), dataOf(keyData, keyLength, "keyData"));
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
  return quietly([&] { return provider != nullptr && provider->provider.isConfigured(); });
}

void VornikCAPTCHAProvider_executeRecaptchaWithCompletionHandler(VornikCAPTCHAProvider* provider,
                                                                 VornikNativeTextCompletion completion,
                                                                 void* context) {
  runAsync(
      [&](const Claim& claim) {
        std::function<void(std::string)> block;
        if (completion != nullptr) {
          block = [claim, completion, context](std::string token) {
            if (claim()) completion(context, token.c_str());
          };
        }
        requireHandle(provider, "provider")->provider.executeRecaptchaWithCompletionHandler(std::move(block));
      },
      [completion, context](std::exception_ptr) noexcept {
        if (completion != nullptr) completion(context, "");
      });
}

void VornikCAPTCHAProvider_setCaptchaClientWithSiteKey_completionHandler(VornikCAPTCHAProvider* provider,
                                                                         const char* siteKey,
                                                                         VornikNativeVoidCompletion completion,
                                                                         void* context) {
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
    if (provider == nullptr) return nullptr;
    auto client = provider->provider.captchaClient();
    return client ? new VornikRecaptchaClient(std::move(client)) : nullptr;
  });
}

void VornikCAPTCHAProvider_setCaptchaClient(VornikCAPTCHAProvider* provider, VornikRecaptchaClient* client) {
  quietly([&] {
    if (provider != nullptr) provider->provider.setCaptchaClient(client == nullptr ? nullptr : client->client);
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
                                 if (!claim() || completion == nullptr) return;
                                 VornikRecaptchaClient* handle = nullptr;
                                 try {
                                   if (!failure && !client) {
                                     throw recaptcha::RecaptchaError(recaptcha::RecaptchaErrorCode::Unknown,
                                                                     "The service answered no client");
                                   }
                                   if (!failure) handle = new VornikRecaptchaClient(std::move(client));
                                 } catch (...) {
                                   failure = std::current_exception();
                                 }
                                 callRecaptcha(completion, context, failure, handle);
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
        requireHandle(client, "client");
        if (timeoutMillis > VORNIK_RECAPTCHA_MAX_TIMEOUT_MILLIS) {
          throw vornik::platform::InvalidArgumentException(std::string("Timeout ") + std::to_string(timeoutMillis) +
                                                           " ms is above the longest timeout");
        }
        const auto timeout =
            timeoutMillis > 0 ? std::chrono::milliseconds(timeoutMillis) : recaptcha::kDefaultExecuteTimeout;
        const auto chosen = action == nullptr ? recaptcha::RecaptchaAction::login() : recaptcha::RecaptchaAction(action);
        client->client->execute(chosen, timeout, [claim, completion, context](std::exception_ptr failure, std::string token) {
          if (claim() && completion != nullptr) callRecaptcha(completion, context, failure, token.c_str());
        });
      },
      [completion, context](std::exception_ptr failure) noexcept {
        if (completion != nullptr) callRecaptcha(completion, context, failure, static_cast<const char*>(nullptr));
      });
}

bool VornikRecaptchaClient_isEqual(const VornikRecaptchaClient* a, const VornikRecaptchaClient* b) {
  return quietly([&] {
    return (a == nullptr ? nullptr : a->client.get()) == (b == nullptr ? nullptr : b->client.get());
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
    if (provider == nullptr || publicToken == nullptr) return;
    provider->provider.configure(publicToken, vornik::platform::capi::optionalText(dfppaDomain));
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
