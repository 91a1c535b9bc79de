// Typed values kept encrypted in the platform key-value store.
#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "vornik/shared/Export.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/Serializer.h"

namespace vornik::sdk::encryption {
class VornikEncryptionClient;
}

namespace vornik::sdk::persistence {

class VornikPlatformPersistenceClient;

/// Stores values as the Base64 text (standard alphabet, padded, one line) of their JSON text's
/// UTF-8 bytes sealed with AES-GCM under the master key, in the platform store under the caller's
/// key. `save`, `get` and `remove` do all their work, including the encryption client's and the
/// store's synchronous calls, on `dispatcher()`, and resume the caller on its own executor; a caller
/// that already runs on one of the dispatcher's threads does the work where it is, without a hand-off. A
/// caller cancelled before its work started raises platform::CancellationException and nothing is
/// done; work that started runs to its end and the caller gets its outcome. The
/// client must stay alive until an operation it started has completed. Held by `std::shared_ptr`,
/// compared by identity; immutable, so any thread may use it.
class VORNIK_SDK_EXPORT VornikPersistenceClient final {
 public:
  /// Raises platform::InvalidArgumentException when a client is null.
  VornikPersistenceClient(platform::dispatch::Dispatcher dispatcher,
                          std::shared_ptr<encryption::VornikEncryptionClient> encryptionClient,
                          std::shared_ptr<VornikPlatformPersistenceClient> platformPersistenceClient);
  ~VornikPersistenceClient();
  VornikPersistenceClient(const VornikPersistenceClient&) = delete;
  VornikPersistenceClient& operator=(const VornikPersistenceClient&) = delete;

  const platform::dispatch::Dispatcher& dispatcher() const { return dispatcher_; }
  const std::shared_ptr<encryption::VornikEncryptionClient>& encryptionClient() const { return encryptionClient_; }
  const std::shared_ptr<VornikPlatformPersistenceClient>& platformPersistenceClient() const {
    return platformPersistenceClient_;
  }

  /// Stores `data` under `key`, replacing what was there; an absent `data` removes the key.
  /// Failures of the JSON writer (serialization::SerializationException) and of the encryption
  /// (encryption::VornikEncryptionError) reach the caller unchanged, and nothing is stored then.
  /// `serializer` must outlive the call.
  template <class T>
  asio::awaitable<void> save(std::string key, std::optional<T> data, const serialization::Serializer<T>& serializer) const {
    std::function<std::string()> encode;
    if (data) {
      encode = [&data, &serializer] { return serialization::Json::defaults().encodeToString(serializer, *data); };
    }
    co_await saveJson(std::move(key), std::move(encode));
  }
  /// `save` of a text value.
  asio::awaitable<void> save(std::string key, std::optional<std::string> data) const;

  /// The value stored under `key`; `defaultValue` when nothing is stored or the stored JSON is null.
  /// A stored value that decrypts to something that is not JSON of the type is removed, and the
  /// default answered (the same for a read that fails with encryption::PermanentKeyFailureException).
  /// Any other failure (text that is not Base64, a blob that does not decrypt, for example after
  /// the master key was replaced) raises data::VornikSDKError "Error retrieving data for key `<key>`"
  /// with the failure as cause, and the stored text stays. `serializer` must outlive the call.
  template <class T>
  asio::awaitable<std::optional<T>> get(std::string key, std::optional<T> defaultValue,
                                        const serialization::Serializer<T>& serializer) const {
    std::optional<T> value;
    std::function<void(const serialization::JsonElement&)> decode =
        [&value, &serializer](const serialization::JsonElement& element) {
          value.emplace(serialization::Json::defaults().decodeFromJsonElement(serializer, element));
        };
    co_await getJson(std::move(key), std::move(decode));
    if (!value) co_return defaultValue;
    co_return value;
  }
  /// `get` of a text value.
  asio::awaitable<std::optional<std::string>> get(std::string key, std::optional<std::string> defaultValue = std::nullopt) const;

  /// Removes `key` from the store; nothing happens when it is absent.
  asio::awaitable<void> remove(std::string key) const;

 private:
  // The type-independent steps, on the dispatcher. A null `encode` removes the key; `decode` runs
  // only for a stored JSON value other than null.
  asio::awaitable<void> saveJson(std::string key, std::function<std::string()> encode) const;
  asio::awaitable<void> getJson(std::string key, std::function<void(const serialization::JsonElement&)> decode) const;

  platform::dispatch::Dispatcher dispatcher_;
  std::shared_ptr<encryption::VornikEncryptionClient> encryptionClient_;
  std::shared_ptr<VornikPlatformPersistenceClient> platformPersistenceClient_;
};

}  // namespace vornik::sdk::persistence
