/*
 * Stores values under text keys, encrypted at rest. Saving encodes a value to JSON text, encrypts
 * it, Base64-encodes it and hands it to the platform store; reading reverses these steps. save,
 * get and remove all go through saveJson and getJson, which run the store and crypto work on the
 * client's dispatcher and suspend the caller until that work ends. An absent encoder means
 * removal. On reading, a missing key leaves the decoder uncalled, entries that can never be read
 * are deleted, and other failures are wrapped in a VornikSDKError naming the key.
 */
#include "vornik/shared/common/persistence/VornikPersistenceClient.h"

#include <new>
#include <string_view>
#include <vector>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/data/VornikError.h"
#include "vornik/shared/common/encryption/PermanentKeyFailureException.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"

namespace vornik::sdk::persistence {
namespace {

// An empty std::function is the removal signal, which remove() sends. Otherwise the JSON bytes are
// sealed and stored as Base64 text, replacing any earlier value under the key.
void saveOnDispatcher(const encryption::VornikEncryptionClient& encryption, VornikPlatformPersistenceClient& store,
                      const std::string& key, const std::function<std::string()>& encode) {
  if (!encode) {
    store.removeData(key);
    return;
  }
  const std::string json = encode();
  const std::vector<std::uint8_t> sealed = encryption.encrypt(std::vector<std::uint8_t>(json.begin(), json.end()));
  store.saveData(key, platform::base64Encode(sealed));
}

void getOnDispatcher(const encryption::VornikEncryptionClient& encryption, VornikPlatformPersistenceClient& store,
                     const std::string& key, const std::function<void(const serialization::JsonElement&)>& decode) {
  // A missing key returns without calling decode.
  const std::optional<std::string> stored = store.getData(key);
  if (!stored) return;
  try {
    const std::optional<std::vector<std::uint8_t>> sealed = platform::base64Decode(*stored);
    // Raised as InvalidArgumentException, so it reaches the catch-all below and becomes a
    // VornikSDKError; the entry is kept.
    if (!sealed) throw platform::InvalidArgumentException("the stored text is not Base64");
    const std::vector<std::uint8_t> plain = encryption.decrypt(*sealed);
    // The decrypted bytes are viewed as text in place; plain outlives the view within this block.
    const std::string_view json(reinterpret_cast<const char*>(plain.data()), plain.size());
    const serialization::JsonElement element = serialization::Json::defaults().parseToJsonElement(json);
    // A stored JSON null counts as no value: decode is skipped and the entry is kept.
    if (!element.is_null()) decode(element);
  } catch (const serialization::SerializationException&) {
    // Decrypted, but not JSON of the type: it will never read, so it goes.
    store.removeData(key);
  } catch (const encryption::PermanentKeyFailureException&) {
    // An entry whose key can no longer decrypt is dropped, so later reads find nothing instead of
    // failing again.
    store.removeData(key);
  } catch (const std::bad_alloc&) {
    // Out of memory is rethrown as it is, not wrapped.
    throw;
  } catch (...) {
    // Every other failure is wrapped with the key and the original as its cause, and the entry
    // stays. This covers decrypt errors, bad Base64, and anything decode throws other than
    // SerializationException.
    throw data::VornikSDKError("Error retrieving data for key `" + key + "`", std::current_exception());
  }
}

}  // namespace

VornikPersistenceClient::VornikPersistenceClient(platform::dispatch::Dispatcher dispatcher,
                                                 std::shared_ptr<encryption::VornikEncryptionClient> encryptionClient,
                                                 std::shared_ptr<VornikPlatformPersistenceClient> platformPersistenceClient)
    : dispatcher_(std::move(dispatcher)),
      encryptionClient_(std::move(encryptionClient)),
      platformPersistenceClient_(std::move(platformPersistenceClient)) {
  // Both pointers are checked here so that later calls can dereference them without a check.
  if (!encryptionClient_ || !platformPersistenceClient_) {
    throw platform::InvalidArgumentException("VornikPersistenceClient needs an encryption client and a platform store");
  }
}

VornikPersistenceClient::~VornikPersistenceClient() = default;

asio::awaitable<void> VornikPersistenceClient::save(std::string key, std::optional<std::string> data) const {
  // Texts go through StringSerializer, so they are stored as JSON string text.
  co_await save<std::string>(std::move(key), std::move(data), serialization::StringSerializer::instance());
}

asio::awaitable<std::optional<std::string>> VornikPersistenceClient::get(std::string key,
                                                                         std::optional<std::string> defaultValue) const {
  co_return co_await get<std::string>(std::move(key), std::move(defaultValue), serialization::StringSerializer::instance());
}

asio::awaitable<void> VornikPersistenceClient::remove(std::string key) const {
  // A null encoder makes saveOnDispatcher remove the key.
  co_await saveJson(std::move(key), nullptr);
}

asio::awaitable<void> VornikPersistenceClient::saveJson(std::string key, std::function<std::string()> encode) const {
  // Named before the co_await: g++ 12 frees a temporary inside a co_await expression twice.
  const std::function<void()> work = [this, &key, &encode] {
    saveOnDispatcher(*encryptionClient_, *platformPersistenceClient_, key, encode);
  };
  co_await platform::async::runOnDispatcher(dispatcher_, work);
}

asio::awaitable<void> VornikPersistenceClient::getJson(std::string key,
                                                       std::function<void(const serialization::JsonElement&)> decode) const {
  const std::function<void()> work = [this, &key, &decode] {
    getOnDispatcher(*encryptionClient_, *platformPersistenceClient_, key, decode);
  };
  co_await platform::async::runOnDispatcher(dispatcher_, work);
}

}  // namespace vornik::sdk::persistence
