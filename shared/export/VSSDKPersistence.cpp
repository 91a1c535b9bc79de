/*
 * Exposes the platform key-value store to C callers. Each function unwraps a client handle and
 * forwards to the shared C++ persistence client. Fallible calls run inside guarded so that a NULL
 * argument is reported through `error`, while getDataKey and reset run inside quietly and answer
 * NULL or nothing instead.
 */
#include "vornik/shared/export/VSSDKPersistence.h"

#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/shared/export/Handles.h"

using namespace vornik::sdk;
using namespace vornik::sdk::capi;

extern "C" {

// Borrowed pointer to the static default name; the caller must not free it.
const char* VSSDKVornikPlatformPersistenceClientFunctions_VORNIK_PERSISTENCE_FILE_NAME(void) {
  return persistence::VORNIK_PERSISTENCE_FILE_NAME;
}

VSSDKVornikPlatformPersistenceClient* VSSDKVornikPlatformPersistenceClient_initWithPersistenceFileName(
    const char* persistenceFileName, VornikError** error) {
  // The new client is shared through a shared_ptr, so the handle keeps it alive for as long as the
  // handle itself lives.
  return guarded(error, [&] {
    return make<VSSDKVornikPlatformPersistenceClient>(std::make_shared<persistence::VornikPlatformPersistenceClient>(
        requireText(persistenceFileName, "persistenceFileName")));
  });
}

bool VSSDKVornikPlatformPersistenceClient_saveDataKey_data(VSSDKVornikPlatformPersistenceClient* client,
                                                           const char* key, const char* data, VornikError** error) {
  return guarded(error, [&] {
    // Key and data are checked before saveData runs, so a NULL argument writes nothing.
    requireHandle(client, "client")->value->saveData(requireText(key, "key"), requireText(data, "data"));
    return true;
  });
}

char* VSSDKVornikPlatformPersistenceClient_getDataKey(VSSDKVornikPlatformPersistenceClient* client, const char* key) {
  return quietly([&]() -> char* {
    // NULL arguments are checked here, ahead of requireHandle, so that they give NULL quietly
    // rather than going through the failure path.
    if (client == nullptr || key == nullptr) return nullptr;
    const auto value = requireHandle(client, "client")->value->getData(key);
    // copyText hands the caller an owned copy, so the result stays valid after later writes to the
    // store.
    return value ? copyText(*value) : nullptr;
  });
}

bool VSSDKVornikPlatformPersistenceClient_removeDataKey(VSSDKVornikPlatformPersistenceClient* client, const char* key,
                                                        VornikError** error) {
  return guarded(error, [&] {
    requireHandle(client, "client")->value->removeData(requireText(key, "key"));
    return true;
  });
}

void VSSDKVornikPlatformPersistenceClient_reset(VSSDKVornikPlatformPersistenceClient* client) {
  quietly([&] {
    // A NULL client is skipped, so reset on NULL is a no-op.
    if (client != nullptr) requireHandle(client, "client")->value->reset();
  });
}

}  // extern "C"
