#include "vornik/shared/common/persistence/VornikPersistenceClient.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <new>
#include <string_view>
#include <variant>
#include <vector>

#include "vornik/platform/async/CancellableWait.h"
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
  const std::optional<std::string> stored = store.getData(key);
  if (!stored) return;
  try {
    const std::optional<std::vector<std::uint8_t>> sealed = platform::base64Decode(*stored);
    if (!sealed) throw platform::InvalidArgumentException("the stored text is not Base64");
    const std::vector<std::uint8_t> plain = encryption.decrypt(*sealed);
    const std::string_view json(reinterpret_cast<const char*>(plain.data()), plain.size());
    const serialization::JsonElement element = serialization::Json::defaults().parseToJsonElement(json);
    if (!element.is_null()) decode(element);
  } catch (const serialization::SerializationException&) {
    // Decrypted, but not JSON of the type: it will never read, so it goes.
    store.removeData(key);
  } catch (const encryption::PermanentKeyFailureException&) {
    store.removeData(key);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    throw data::VornikSDKError("Error retrieving data for key `" + key + "`", std::current_exception());
  }
}

// Whether the calling thread is one of the dispatcher's own threads; then the work runs where it
// is, without handing the task to another thread and back.
bool runningOn(const platform::dispatch::Dispatcher& dispatcher) {
  const auto& executor = dispatcher.executor();
  if (const auto* pool = executor.target<asio::thread_pool::executor_type>()) return pool->running_in_this_thread();
  if (const auto* context = executor.target<asio::io_context::executor_type>()) return context->running_in_this_thread();
  return false;
}

// Runs the synchronous `work` where the dispatcher is and resumes the caller on its own executor:
// one post there and one back, with no task (strand, frame, job) of its own, as the work never
// awaits. The caller's cancellation skips work that has not started yet (CancellationException);
// work that has started runs to its end and the caller gets its outcome, so `work` may refer to
// the caller's frame.
asio::awaitable<void> runOnDispatcher(const platform::dispatch::Dispatcher& dispatcher, const std::function<void()>& work) {
  if (runningOn(dispatcher)) {
    work();
    co_return;
  }
  using Core = platform::async::detail::WaitCore<std::monostate>;
  enum : int { kPending, kStarted, kSkipped };
  auto core = std::make_shared<Core>(platform::async::detail::OnCancellation::kForwardOnly);
  auto begin = [&dispatcher, &work, &core]() -> std::function<void()> {
    auto state = std::make_shared<std::atomic<int>>(kPending);
    asio::post(dispatcher.executor(), [core, state, &work] {
      int pending = kPending;
      if (!state->compare_exchange_strong(pending, kStarted, std::memory_order_acq_rel)) {
        core->deliver(std::make_exception_ptr(platform::CancellationException()), std::nullopt);
        return;
      }
      std::exception_ptr error;
      try {
        work();
      } catch (...) {
        error = std::current_exception();
      }
      if (error) {
        core->deliver(std::move(error), std::nullopt);
      } else {
        core->deliver(nullptr, std::monostate{});
      }
    });
    return [state] {
      int pending = kPending;
      state->compare_exchange_strong(pending, kSkipped, std::memory_order_acq_rel);
    };
  };
  co_await platform::async::detail::asyncWait(core, begin);
}

}  // namespace

VornikPersistenceClient::VornikPersistenceClient(platform::dispatch::Dispatcher dispatcher,
                                                 std::shared_ptr<encryption::VornikEncryptionClient> encryptionClient,
                                                 std::shared_ptr<VornikPlatformPersistenceClient> platformPersistenceClient)
    : dispatcher_(std::move(dispatcher)),
      encryptionClient_(std::move(encryptionClient)),
      platformPersistenceClient_(std::move(platformPersistenceClient)) {
  if (!encryptionClient_ || !platformPersistenceClient_) {
    throw platform::InvalidArgumentException("VornikPersistenceClient needs an encryption client and a platform store");
  }
}

VornikPersistenceClient::~VornikPersistenceClient() = default;

asio::awaitable<void> VornikPersistenceClient::save(std::string key, std::optional<std::string> data) const {
  co_await save<std::string>(std::move(key), std::move(data), serialization::StringSerializer::instance());
}

asio::awaitable<std::optional<std::string>> VornikPersistenceClient::get(std::string key,
                                                                         std::optional<std::string> defaultValue) const {
  co_return co_await get<std::string>(std::move(key), std::move(defaultValue), serialization::StringSerializer::instance());
}

asio::awaitable<void> VornikPersistenceClient::remove(std::string key) const {
  co_await saveJson(std::move(key), nullptr);
}

asio::awaitable<void> VornikPersistenceClient::saveJson(std::string key, std::function<std::string()> encode) const {
  // Named before the co_await: g++ 12 frees a temporary inside a co_await expression twice.
  const std::function<void()> work = [this, &key, &encode] {
    saveOnDispatcher(*encryptionClient_, *platformPersistenceClient_, key, encode);
  };
  co_await runOnDispatcher(dispatcher_, work);
}

asio::awaitable<void> VornikPersistenceClient::getJson(std::string key,
                                                       std::function<void(const serialization::JsonElement&)> decode) const {
  const std::function<void()> work = [this, &key, &decode] {
    getOnDispatcher(*encryptionClient_, *platformPersistenceClient_, key, decode);
  };
  co_await runOnDispatcher(dispatcher_, work);
}

}  // namespace vornik::sdk::persistence
