/*
 * Tests the persistence client against the real encryption manager and a real platform store: the
 * stored format, removal, defaults, the thread that does the work, cancellation, and the outcome
 * for each kind of unreadable stored text. The fixture wires a counting manager into the
 * encryption client and gives the persistence client its own one-thread dispatcher. Tests can then
 * compare the thread of each encryption call with that thread, while test bodies run their
 * coroutines elsewhere. storeSealed writes stored text directly, without the client, to set up
 * damaged values.
 */
#include "vornik/shared/common/persistence/VornikPersistenceClient.h"

#include <gtest/gtest.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <future>
#include <thread>

#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/data/VornikError.h"
#include "vornik/shared/common/encryption/PermanentKeyFailureException.h"
#include "vornik/shared/common/encryption/VornikEncryptionError.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::persistence {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::Data;
using platform::async::runBlocking;

// The real manager, with counts of the calls that reach it and the threads they come from.
class ObservedManager : public native::VornikEncryptionManager {
 public:
  std::atomic<int> encrypts{0};
  std::atomic<int> decrypts{0};
  // Written by whichever thread made the last encrypt or decrypt call; it is read only after the
  // work has finished.
  std::thread::id lastThread;
  std::optional<platform::Error> encryptError;
  bool permanentFailure = false;

  std::optional<Data> encryptDataWithPlainText(const Data& plain, const Data& key, ErrorSlot slot) override {
    ++encrypts;
    lastThread = std::this_thread::get_id();
    // Fails the way the manager reports errors: the error goes into the slot and no data is
    // returned.
    if (encryptError) {
      *slot = encryptError;
      return std::nullopt;
    }
    return VornikEncryptionManager::encryptDataWithPlainText(plain, key, slot);
  }
  std::optional<Data> decryptDataWithEncryptedData(const Data& sealed, const Data& key, ErrorSlot slot) override {
    ++decrypts;
    lastThread = std::this_thread::get_id();
    // Thrown instead of reported through the slot, before any decryption is attempted.
    if (permanentFailure) throw encryption::PermanentKeyFailureException();
    return VornikEncryptionManager::decryptDataWithEncryptedData(sealed, key, slot);
  }
};

// A dispatcher of its own: one thread, so that the tests can tell where work ran.
class StoreThread {
 public:
  // thread_ is declared last, so the context and the work guard exist before the thread starts
  // running the context.
  StoreThread() : thread_([this] { context_.run(); }) {}
  ~StoreThread() {
    // Dropping the guard lets run() return once the queued work is done, so the join can end.
    guard_.reset();
    thread_.join();
  }
  platform::dispatch::Dispatcher dispatcher() { return platform::dispatch::Dispatcher(context_.get_executor()); }
  std::thread::id id() const { return thread_.get_id(); }

 private:
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_{context_.get_executor()};
  std::thread thread_;
};

class VornikPersistenceClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    encryption_ = std::make_shared<encryption::VornikEncryptionClient>(manager_);
    store_ = std::make_shared<VornikPlatformPersistenceClient>("Persistence");
    client_ = std::make_shared<VornikPersistenceClient>(storeThread_.dispatcher(), encryption_, store_);
  }

  template <class T>
  T run(asio::awaitable<T> task) {
    // Test bodies run on the io dispatcher, a thread other than the store thread, so encryption
    // calls seen on the store thread were sent there by the client.
    return runBlocking(platform::dispatch::ioDispatcher(), std::move(task));
  }
  std::optional<std::string> get(const std::string& key, std::optional<std::string> fallback = std::nullopt) {
    return run(client_->get(key, std::move(fallback)));
  }
  // Stores the sealed form of `plain` as if the client had written it.
  void storeSealed(const std::string& key, std::string_view plain) {
    // The plain text goes in unchanged, so callers pass the exact JSON text, or the deliberate
    // non-JSON, that should come out of decryption.
    store_->saveData(key, platform::base64Encode(encryption_->encrypt(Bytes(plain.begin(), plain.end()))));
  }

  testing::TemporaryApplicationContainer container_;
  ObservedManager manager_;
  StoreThread storeThread_;
  std::shared_ptr<encryption::VornikEncryptionClient> encryption_;
  std::shared_ptr<VornikPlatformPersistenceClient> store_;
  std::shared_ptr<VornikPersistenceClient> client_;
};

TEST_F(VornikPersistenceClientTest, StoresBase64OfTheSealedJsonText) {
  run(client_->save("k", std::string("line \"one\"\n")));
  const auto stored = store_->getData("k");
  ASSERT_TRUE(stored.has_value());
  const auto sealed = platform::base64Decode(*stored);
  ASSERT_TRUE(sealed.has_value()) << *stored;
  // The decrypted bytes are the JSON string: surrounding quotes, the inner quotes escaped as \"
  // and the newline as \n.
  EXPECT_EQ(encryption_->decrypt(*sealed), Bytes(std::string_view(R"("line \"one\"\n")").begin(),
                                                  std::string_view(R"("line \"one\"\n")").end()));
  EXPECT_EQ(get("k"), "line \"one\"\n");
}

TEST_F(VornikPersistenceClientTest, A43CharacterTextIsStoredAs100Characters) {
  // Worked size: the JSON text is 45 bytes (43 plus two quotes). 100 padded Base64 characters are
  // 25 groups holding 73 to 75 bytes, so sealing adds 28 to 30 bytes.
  const std::string verifier(43, 'v');
  run(client_->save("verifier", verifier));
  EXPECT_EQ(store_->getData("verifier")->size(), 100u);
  EXPECT_EQ(get("verifier"), verifier);
}

TEST_F(VornikPersistenceClientTest, SavingNothingRemovesTheKey) {
  run(client_->save("k", std::string("v")));
  // An absent value and remove() both leave the key absent in the platform store.
  run(client_->save("k", std::nullopt));
  EXPECT_EQ(store_->getData("k"), std::nullopt);
  run(client_->save("k", std::string("v")));
  run(client_->remove("k"));
  EXPECT_EQ(store_->getData("k"), std::nullopt);
}

TEST_F(VornikPersistenceClientTest, AbsentKeyAnswersTheDefaultWithoutDecrypting) {
  EXPECT_EQ(get("never", "fallback"), "fallback");
  EXPECT_EQ(get("never"), std::nullopt);
  // The default is answered from the missing stored text alone, with no decrypt call.
  EXPECT_EQ(manager_.decrypts, 0);
}

TEST_F(VornikPersistenceClientTest, WorkRunsOnTheDispatcherAndTheCallerResumesOnItsOwn) {
  const auto caller = platform::dispatch::mainDispatcher();
  bool resumedOnMain = false;
  runBlocking(caller, [](VornikPersistenceClient& client, bool& resumed) -> asio::awaitable<void> {
    co_await client.save("k", std::string("v"));
    resumed = platform::dispatch::isMainThread();
  }(*client_, resumedOnMain));
  // The encryption call came from the client's dispatcher thread, while the coroutine resumed on
  // the main thread it started on.
  EXPECT_EQ(manager_.lastThread, storeThread_.id());
  EXPECT_TRUE(resumedOnMain);
}

// Returns once the main dispatcher has run everything posted to it before.
void drainMainDispatcher() {
  std::promise<void> drained;
  platform::dispatch::mainDispatcher().post([&drained] { drained.set_value(); });
  drained.get_future().wait();
}

// A caller cancelled while its work waits for the store's dispatcher gets CancellationException,
// and the work never runs; a later caller is served as usual.
TEST_F(VornikPersistenceClientTest, CallerCancelledBeforeItsWorkStartedStoresNothing) {
  asio::io_context storeContext;  // run by the test only, so the work waits there
  const auto client = std::make_shared<VornikPersistenceClient>(
      platform::dispatch::Dispatcher(storeContext.get_executor()), encryption_, store_);
  std::promise<std::exception_ptr> outcome;
  // The save starts on the main dispatcher and hands its work to storeContext, which nothing runs
  // yet. The completion receives the save's exception, if any.
  const platform::async::Job job = platform::async::runWithCompletion<void>(
      platform::dispatch::mainDispatcher(), client->save("k", std::string("v")),
      [&outcome](std::exception_ptr error) { outcome.set_value(error); });
  drainMainDispatcher();  // the save now waits for its work
  // The work is queued but not started, so the cancellation must win over it.
  job.cancel();
  drainMainDispatcher();
  // Runs the queued work now: it must see the cancellation and skip both the encryption and the
  // write.
  storeContext.run();
  const std::exception_ptr error = outcome.get_future().get();
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), platform::CancellationException);
  EXPECT_EQ(manager_.encrypts, 0);
  EXPECT_EQ(store_->getData("k"), std::nullopt);

  const platform::async::Job later = platform::async::runWithCompletion<void>(
      platform::dispatch::mainDispatcher(), client->save("k", std::string("v")), nullptr);
  drainMainDispatcher();
  // run() returned when storeContext ran out of work, which leaves it stopped; restart() is needed
  // before it can run the later save's work.
  storeContext.restart();
  storeContext.run();
  ASSERT_TRUE(later.waitForCompletion(std::chrono::minutes(1)));
  EXPECT_EQ(manager_.encrypts, 1);
  EXPECT_NE(store_->getData("k"), std::nullopt);
}

// Stored texts that cannot be read: outcomes by kind of damage.
TEST_F(VornikPersistenceClientTest, ValuesThatDecryptToSomethingElseThanJsonAreRemoved) {
  // Each plain text decrypts but is not a JSON string: bad syntax, an unterminated string, a
  // number, a string with an invalid UTF-8 byte, and no text at all.
  const struct {
    const char* name;
    std::string plain;
  } cases[] = {
      {"not JSON", "not json"},
      {"truncated JSON", "\"abc"},
      {"JSON of another type", "42"},
      {"invalid UTF-8 inside a string", "\"\xff\""},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    // Each case writes the key again, since the previous case's read removed it.
    storeSealed("k", c.plain);
    EXPECT_EQ(get("k", "fallback"), "fallback") << c.name;
    EXPECT_EQ(store_->getData("k"), std::nullopt) << c.name;
  }
}

TEST_F(VornikPersistenceClientTest, StoredJsonNullAnswersTheDefaultAndStays) {
  storeSealed("k", "null");
  EXPECT_EQ(get("k", "fallback"), "fallback");
  // JSON null is a readable value, not damage, so it is answered as the default but not removed.
  EXPECT_TRUE(store_->getData("k").has_value());
}

TEST_F(VornikPersistenceClientTest, TextThatDoesNotDecryptFailsAndStays) {
  // Each case fails before JSON decoding: text that is not one-line Base64, 27 bytes (shorter than
  // a sealed box), and 64 equal bytes that do not authenticate.
  const struct {
    const char* name;
    std::string stored;
  } cases[] = {
      {"not Base64", "%%% not base64 %%%"},
      {"Base64 with line breaks", "AAAA\nAAAA"},
      {"too short for a sealed box", platform::base64Encode(Bytes(27))},
      {"random bytes", platform::base64Encode(Bytes(64, 0x5a))},
  };
  for (const auto& c : cases) {
    store_->saveData("k", c.stored);
    try {
      get("k");
      ADD_FAILURE() << c.name;
    } catch (const data::VornikSDKError& error) {
      EXPECT_EQ(error.message(), "Error retrieving data for key `k`") << c.name;
      EXPECT_NE(error.cause(), nullptr) << c.name;
    }
    EXPECT_EQ(store_->getData("k"), c.stored) << c.name;
  }
}

TEST_F(VornikPersistenceClientTest, ValueWrittenUnderAnotherMasterKeyFailsWithTheDecryptionError) {
  run(client_->save("k", std::string("old")));
  // Deleting the key makes the next encryption client start on a new master key, so the value
  // stored above can no longer be opened.
  encryption_->deleteKey();
  auto otherEncryption = std::make_shared<encryption::VornikEncryptionClient>(manager_);  // a new master key
  const VornikPersistenceClient other(storeThread_.dispatcher(), otherEncryption, store_);
  const auto stored = store_->getData("k");
  try {
    run(other.get("k"));
    FAIL() << "read under another key";
  } catch (const data::VornikSDKError& error) {
    EXPECT_EQ(error.message(), "Error retrieving data for key `k`");
    try {
      std::rethrow_exception(error.cause());
    } catch (const encryption::VornikEncryptionError& cause) {
      // rfind at position 0 tests for a prefix: the cause's message must start with the decryption
      // error's fixed text.
      EXPECT_EQ(cause.message()->rfind("Error decrypting data: ", 0), 0u);
    }
  }
  EXPECT_EQ(store_->getData("k"), stored);
}

TEST_F(VornikPersistenceClientTest, PermanentKeyFailureRemovesTheValue) {
  run(client_->save("k", std::string("v")));
  manager_.permanentFailure = true;
  // Unlike a plain decryption failure, the permanent key failure removes the value and answers the
  // default.
  EXPECT_EQ(get("k", "fallback"), "fallback");
  EXPECT_EQ(store_->getData("k"), std::nullopt);
}

TEST_F(VornikPersistenceClientTest, EncryptionFailureOfSaveReachesTheCallerAndStoresNothing) {
  run(client_->save("k", std::string("kept")));
  // The error's localized description becomes the suffix of the VornikEncryptionError message
  // checked below.
  manager_.encryptError = platform::Error("d", 1, {{platform::kLocalizedDescriptionKey, std::string("sealing failed")}});
  try {
    run(client_->save("k", std::string("new")));
    FAIL();
  } catch (const encryption::VornikEncryptionError& error) {
    EXPECT_EQ(error.message(), "Error encrypting data: sealing failed");
  }
  manager_.encryptError.reset();
  EXPECT_EQ(get("k"), "kept");
}

TEST_F(VornikPersistenceClientTest, TypedValuesUseTheirSerializer) {
  const auto& serializer = serialization::Int64Serializer::instance();
  // Explicit template arguments pick the typed overloads, with the Int64 serializer, instead of
  // the text overloads.
  run(client_->save<std::int64_t>("n", std::int64_t{-5}, serializer));
  EXPECT_EQ(run(client_->get<std::int64_t>("n", std::nullopt, serializer)), -5);
}

TEST_F(VornikPersistenceClientTest, NullClientsAreRefused) {
  EXPECT_THROW(VornikPersistenceClient(storeThread_.dispatcher(), nullptr, store_), platform::InvalidArgumentException);
  EXPECT_THROW(VornikPersistenceClient(storeThread_.dispatcher(), encryption_, nullptr),
               platform::InvalidArgumentException);
}

}  // namespace
}  // namespace vornik::sdk::persistence
