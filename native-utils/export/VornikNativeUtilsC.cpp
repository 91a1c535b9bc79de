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
#include "vornik/platform/foundation/Throwable.h"

// The C error handle holds the platform error.
struct VornikNativeError {
  vornik::platform::Error error;
};

// One reference to a client of the service.
struct VornikRecaptchaClient {
  std::shared_ptr<vornik::platform::recaptcha::RecaptchaClient> client;
};

namespace {

using Manager = vornik::native::VornikEncryptionManager;
using vornik::platform::Data;

// The C handle is the C++ manager itself, seen through an opaque type.
Manager* managerOf(VornikEncryptionManager* manager) { return reinterpret_cast<Manager*>(manager); }

char* copyText(const std::string& text) noexcept {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Copies `data` into `out`; false when out of memory.
bool give(const std::vector<std::uint8_t>& data, VornikNativeBytes* out) noexcept {
  out->bytes = nullptr;
  out->length = 0;
  if (data.empty()) return true;
  out->bytes = static_cast<std::uint8_t*>(std::malloc(data.size()));
  if (out->bytes == nullptr) return false;
  std::memcpy(out->bytes, data.data(), data.size());
  out->length = data.size();
  return true;
}

Data dataOf(const std::uint8_t* bytes, std::size_t length) {
  if (bytes == nullptr || length == 0) return Data();
  return Data(std::vector<std::uint8_t>(bytes, bytes + length));
}

bool badArgument(const char* argument, VornikNativeError** error) {
  if (error != nullptr) {
    *error = new (std::nothrow) VornikNativeError{vornik::platform::Error(
        "com.vornik.native.encryption", 0,
        {{vornik::platform::kLocalizedDescriptionKey, std::string("Argument ") + argument + " must not be NULL"}})};
  }
  return false;
}

// Runs a selector form with an error slot: the result goes to `out`, a failure to `*error`.
template <class F>
bool withSlot(VornikNativeBytes* out, VornikNativeError** error, F&& call) noexcept {
  try {
    std::optional<vornik::platform::Error> slot;
    std::optional<Data> result = call(&slot);
    if (result) return give(result->vector(), out);
    if (error != nullptr) {
      *error = new VornikNativeError{slot ? std::move(*slot)
                                          : vornik::platform::Error("com.vornik.native.encryption", 0)};
    }
    return false;
  } catch (...) {
    if (error != nullptr) {
      *error = new (std::nothrow) VornikNativeError{vornik::platform::Error(
          "com.vornik.native.encryption", 0,
          {{vornik::platform::kLocalizedDescriptionKey, vornik::platform::describeException(std::current_exception())}})};
    }
    return false;
  }
}

namespace recaptcha = vornik::platform::recaptcha;

// A failure of the service as a native error: the library's code and message, else code 0 and the
// failure's description.
VornikNativeError* recaptchaErrorOf(const std::exception_ptr& failure) {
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
  return new VornikNativeError{
      vornik::platform::Error("com.vornik.native.recaptcha", code, {{vornik::platform::kLocalizedDescriptionKey, message}})};
}

}  // namespace

extern "C" {

void VornikNative_free(void* memory) { std::free(memory); }

const char* VornikNativeError_domain(const VornikNativeError* error) {
  return error == nullptr ? "" : error->error.domain().c_str();
}
int64_t VornikNativeError_code(const VornikNativeError* error) { return error == nullptr ? 0 : error->error.code(); }
char* VornikNativeError_localizedDescription(const VornikNativeError* error) {
  if (error == nullptr) return nullptr;
  try {
    return copyText(error->error.localizedDescription());
  } catch (...) {
    return nullptr;
  }
}
size_t VornikNativeError_userInfoCount(const VornikNativeError* error) {
  return error == nullptr ? 0 : error->error.userInfo().size();
}
bool VornikNativeError_userInfoAt(const VornikNativeError* error, size_t index, char** key, char** value) {
  if (error == nullptr || key == nullptr || value == nullptr || index >= error->error.userInfo().size()) return false;
  try {
    const auto& [name, entry] = error->error.userInfo()[index];
    std::string text;
    if (const auto* s = std::get_if<std::string>(&entry)) {
      text = *s;
    } else if (const auto* n = std::get_if<std::int64_t>(&entry)) {
      text = std::to_string(*n);
    } else {
      text = vornik::platform::describeException(std::get<std::exception_ptr>(entry));
    }
    *key = copyText(name);
    *value = copyText(text);
    return true;
  } catch (...) {
    return false;
  }
}
void VornikNativeError_free(VornikNativeError* error) { delete error; }

VornikEncryptionManager* VornikEncryptionManager_shared(void) {
  try {
    return reinterpret_cast<VornikEncryptionManager*>(&Manager::shared());
  } catch (...) {
    return nullptr;
  }
}

bool VornikEncryptionManager_getEncryptionKeyWithName_error(VornikEncryptionManager* manager, const char* name,
                                                            VornikNativeBytes* key, VornikNativeError** error) {
  if (manager == nullptr || name == nullptr || key == nullptr) return badArgument("manager, name or key", error);
  return withSlot(key, error, [&](auto slot) { return managerOf(manager)->getEncryptionKeyWithName(name, slot); });
}

bool VornikEncryptionManager_encryptDataWithPlainText_withKeyData_error(VornikEncryptionManager* manager,
                                                                        const uint8_t* plainText,
                                                                        size_t plainTextLength, const uint8_t* keyData,
                                                                        size_t keyLength, VornikNativeBytes* result,
                                                                        VornikNativeError** error) {
  if (manager == nullptr || result == nullptr) return badArgument("manager or result", error);
  return withSlot(result, error, [&](auto slot) {
    return managerOf(manager)->encryptDataWithPlainText(dataOf(plainText, plainTextLength), dataOf(keyData, keyLength),
                                                        slot);
  });
}

bool VornikEncryptionManager_decryptDataWithEncryptedData_withKeyData_error(
    VornikEncryptionManager* manager, const uint8_t* encryptedData, size_t encryptedLength, const uint8_t* keyData,
    size_t keyLength, VornikNativeBytes* result, VornikNativeError** error) {
  if (manager == nullptr || result == nullptr) return badArgument("manager or result", error);
  return withSlot(result, error, [&](auto slot) {
    return managerOf(manager)->decryptDataWithEncryptedData(dataOf(encryptedData, encryptedLength),
                                                            dataOf(keyData, keyLength), slot);
  });
}

bool VornikEncryptionManager_deleteEncryptionKeyWithName_error(VornikEncryptionManager* manager, const char* name,
                                                               VornikNativeError** error) {
  if (manager == nullptr || name == nullptr) return badArgument("manager or name", error);
  VornikNativeBytes ignored{};
  return withSlot(&ignored, error, [&](auto slot) -> std::optional<Data> {
    if (managerOf(manager)->deleteEncryptionKeyWithName(name, slot)) return Data();
    return std::nullopt;
  });
}

bool VornikEncryptionManager_persistBiometricKeyDataWithName_keyData_error(VornikEncryptionManager* manager,
                                                                           const char* name, const uint8_t* keyData,
                                                                           size_t keyLength,
                                                                           VornikNativeError** error) {
  if (manager == nullptr || name == nullptr) return badArgument("manager or name", error);
  VornikNativeBytes ignored{};
  return withSlot(&ignored, error, [&](auto slot) -> std::optional<Data> {
    if (managerOf(manager)->persistBiometricKeyDataWithName(name, dataOf(keyData, keyLength), slot)) return Data();
    return std::nullopt;
  });
}

bool VornikEncryptionManager_getBiometricKeyDataWithName_error(VornikEncryptionManager* manager, const char* name,
                                                               VornikNativeBytes* result, VornikNativeError** error) {
  if (manager == nullptr || name == nullptr || result == nullptr) return badArgument("manager, name or result", error);
  return withSlot(result, error, [&](auto slot) { return managerOf(manager)->getBiometricKeyDataWithName(name, slot); });
}

bool VornikEncryptionManager_generateCodeVerifier(VornikEncryptionManager* manager, VornikNativeBytes* result) {
  if (manager == nullptr || result == nullptr) return false;
  return withSlot(result, nullptr,
                  [&](auto) { return std::optional<Data>(managerOf(manager)->generateCodeVerifier()); });
}

bool VornikEncryptionManager_generateCodeChallengeWithChallenge(VornikEncryptionManager* manager,
                                                                const uint8_t* challenge, size_t length,
                                                                VornikNativeBytes* result) {
  if (manager == nullptr || result == nullptr) return false;
  return withSlot(result, nullptr, [&](auto) {
    return std::optional<Data>(managerOf(manager)->generateCodeChallengeWithChallenge(dataOf(challenge, length)));
  });
}

bool VornikEncryptionManager_generateEd25519KeyPair(VornikEncryptionManager* manager, VornikNativeBytes* publicKey,
                                                    VornikNativeBytes* privateKey) {
  if (manager == nullptr || publicKey == nullptr || privateKey == nullptr) return false;
  try {
    auto pair = managerOf(manager)->generateEd25519KeyPair();
    if (!give(pair.at("publicKey").vector(), publicKey)) return false;
    if (!give(pair.at("privateKey").vector(), privateKey)) {
      VornikNative_free(publicKey->bytes);
      *publicKey = VornikNativeBytes{};
      return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool VornikEncryptionManager_signEd25519WithKey_challenge_error(VornikEncryptionManager* manager, const uint8_t* key,
                                                                size_t keyLength, const uint8_t* challenge,
                                                                size_t challengeLength, VornikNativeBytes* result,
                                                                VornikNativeError** error) {
  if (manager == nullptr || result == nullptr) return badArgument("manager or result", error);
  return withSlot(result, error, [&](auto slot) {
    return managerOf(manager)->signEd25519WithKey(dataOf(key, keyLength), dataOf(challenge, challengeLength), slot);
  });
}

bool VornikEncryptionManager_deriveEd25519PublicKeyFromPrivateKeyBytesWithPrivateKeyData_error(
    VornikEncryptionManager* manager, const uint8_t* privateKeyData, size_t length, VornikNativeBytes* result,
    VornikNativeError** error) {
  if (manager == nullptr || result == nullptr) return badArgument("manager or result", error);
  return withSlot(result, error, [&](auto slot) {
    return managerOf(manager)->deriveEd25519PublicKeyFromPrivateKeyBytesWithPrivateKeyData(
        dataOf(privateKeyData, length), slot);
  });
}

bool VornikEncryptionManager_getLegacyNativeEncryptionKey(VornikEncryptionManager* manager, VornikNativeBytes* result) {
  if (manager == nullptr || result == nullptr) return false;
  return withSlot(result, nullptr, [&](auto) { return managerOf(manager)->getLegacyNativeEncryptionKey(); });
}

bool VornikEncryptionManager_getLegacyReactNativeEncryptionKey(VornikEncryptionManager* manager,
                                                               VornikNativeBytes* result) {
  if (manager == nullptr || result == nullptr) return false;
  return withSlot(result, nullptr, [&](auto) { return managerOf(manager)->getLegacyReactNativeEncryptionKey(); });
}

char* VornikEncryptionManager_decryptDataFromLegacyInstallWithEncryptedData_keyData(VornikEncryptionManager* manager,
                                                                                    const uint8_t* encryptedData,
                                                                                    size_t encryptedLength,
                                                                                    const uint8_t* keyData,
                                                                                    size_t keyLength) {
  if (manager == nullptr) return nullptr;
  try {
    const auto text = managerOf(manager)->decryptDataFromLegacyInstallWithEncryptedData(
        dataOf(encryptedData, encryptedLength), dataOf(keyData, keyLength));
    return text ? copyText(*text) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

// The C provider handles are the C++ providers themselves, seen through opaque types.
VornikCAPTCHAProvider* VornikCAPTCHAProvider_shared(void) {
  try {
    return reinterpret_cast<VornikCAPTCHAProvider*>(&vornik::native::VornikCAPTCHAProvider::shared());
  } catch (...) {
    return nullptr;
  }
}

bool VornikCAPTCHAProvider_isConfigured(VornikCAPTCHAProvider* provider) {
  if (provider == nullptr) return false;
  try {
    return reinterpret_cast<vornik::native::VornikCAPTCHAProvider*>(provider)->isConfigured();
  } catch (...) {
    return false;
  }
}

void VornikCAPTCHAProvider_executeRecaptchaWithCompletionHandler(VornikCAPTCHAProvider* provider,
                                                                 VornikNativeTextCompletion completion,
                                                                 void* context) {
  if (provider == nullptr) return;
  try {
    std::function<void(std::string)> block;
    if (completion != nullptr) block = [completion, context](std::string token) { completion(context, token.c_str()); };
    reinterpret_cast<vornik::native::VornikCAPTCHAProvider*>(provider)->executeRecaptchaWithCompletionHandler(
        std::move(block));
  } catch (...) {
  }
}

void VornikCAPTCHAProvider_setCaptchaClientWithSiteKey_completionHandler(VornikCAPTCHAProvider* provider,
                                                                         const char* siteKey,
                                                                         VornikNativeVoidCompletion completion,
                                                                         void* context) {
  if (provider == nullptr || siteKey == nullptr) return;
  try {
    std::function<void()> block;
    if (completion != nullptr) block = [completion, context] { completion(context); };
    reinterpret_cast<vornik::native::VornikCAPTCHAProvider*>(provider)->setCaptchaClientWithSiteKey(siteKey,
                                                                                                   std::move(block));
  } catch (...) {
  }
}

VornikRecaptchaClient* VornikCAPTCHAProvider_captchaClient(VornikCAPTCHAProvider* provider) {
  if (provider == nullptr) return nullptr;
  try {
    auto client = reinterpret_cast<vornik::native::VornikCAPTCHAProvider*>(provider)->captchaClient();
    return client ? new VornikRecaptchaClient{std::move(client)} : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void VornikCAPTCHAProvider_setCaptchaClient(VornikCAPTCHAProvider* provider, VornikRecaptchaClient* client) {
  if (provider == nullptr) return;
  try {
    reinterpret_cast<vornik::native::VornikCAPTCHAProvider*>(provider)->setCaptchaClient(
        client == nullptr ? nullptr : client->client);
  } catch (...) {
  }
}

void VornikRecaptchaClient_fetchClientWithSiteKey_completionHandler(const char* siteKey,
                                                                    VornikRecaptchaClientCompletion completion,
                                                                    void* context) {
  if (siteKey == nullptr) return;
  try {
    recaptcha::fetchClient(siteKey, [completion, context](std::exception_ptr failure,
                                                          std::shared_ptr<recaptcha::RecaptchaClient> client) {
      if (completion == nullptr) return;
      if (!failure && !client) {
        failure = std::make_exception_ptr(
            recaptcha::RecaptchaError(recaptcha::RecaptchaErrorCode::Unknown, "The service answered no client"));
      }
      try {
        std::unique_ptr<VornikRecaptchaClient> handle;
        std::unique_ptr<VornikNativeError> error;
        if (failure) {
          error.reset(recaptchaErrorOf(failure));
        } else {
          handle.reset(new VornikRecaptchaClient{std::move(client)});
        }
        completion(context, handle.get(), error.get());
      } catch (...) {
      }
    });
  } catch (...) {
  }
}

void VornikRecaptchaClient_executeAction_timeout_completionHandler(VornikRecaptchaClient* client, const char* action,
                                                                   int64_t timeoutMillis,
                                                                   VornikRecaptchaTokenCompletion completion,
                                                                   void* context) {
  if (client == nullptr) return;
  try {
    const auto timeout =
        timeoutMillis > 0 ? std::chrono::milliseconds(timeoutMillis) : recaptcha::kDefaultExecuteTimeout;
    client->client->execute(action == nullptr ? recaptcha::RecaptchaAction::login() : recaptcha::RecaptchaAction(action),
                            timeout, [completion, context](std::exception_ptr failure, std::string token) {
                              if (completion == nullptr) return;
                              try {
                                std::unique_ptr<VornikNativeError> error;
                                if (failure) error.reset(recaptchaErrorOf(failure));
                                completion(context, failure ? nullptr : token.c_str(), error.get());
                              } catch (...) {
                              }
                            });
  } catch (...) {
  }
}

VornikRecaptchaClient* VornikRecaptchaClient_copy(const VornikRecaptchaClient* client) {
  if (client == nullptr) return nullptr;
  return new (std::nothrow) VornikRecaptchaClient{client->client};
}

bool VornikRecaptchaClient_isEqual(const VornikRecaptchaClient* a, const VornikRecaptchaClient* b) {
  return (a == nullptr ? nullptr : a->client.get()) == (b == nullptr ? nullptr : b->client.get());
}

void VornikRecaptchaClient_free(VornikRecaptchaClient* client) { delete client; }

VornikDFPProvider* VornikDFPProvider_shared(void) {
  try {
    return reinterpret_cast<VornikDFPProvider*>(&vornik::native::VornikDFPProvider::shared());
  } catch (...) {
    return nullptr;
  }
}

void VornikDFPProvider_configureWithPublicToken_dfppaDomain(VornikDFPProvider* provider, const char* publicToken,
                                                            const char* dfppaDomain) {
  if (provider == nullptr || publicToken == nullptr) return;
  try {
    reinterpret_cast<vornik::native::VornikDFPProvider*>(provider)->configure(
        publicToken, dfppaDomain == nullptr ? std::nullopt : std::optional<std::string>(dfppaDomain));
  } catch (...) {
  }
}

void VornikDFPProvider_getTelemetryIdWithCompletionHandler(VornikDFPProvider* provider,
                                                           VornikNativeTextCompletion completion, void* context) {
  if (provider == nullptr) return;
  try {
    std::function<void(std::string)> block;
    if (completion != nullptr) block = [completion, context](std::string id) { completion(context, id.c_str()); };
    reinterpret_cast<vornik::native::VornikDFPProvider*>(provider)->getTelemetryIdWithCompletionHandler(
        std::move(block));
  } catch (...) {
  }
}

}  // extern "C"
