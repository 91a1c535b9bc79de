/*
 * Checks that one persistence client, shared by eight threads that each drive their own coroutine
 * on the io dispatcher, keeps every task's values apart. Each task writes and reads back its own
 * key five times, then saves, removes and rereads a second key. After all threads join, each main
 * key must hold its last round's value.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/shared/common/persistence/VornikPersistenceClient.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::persistence {
namespace {

// Tasks on several threads save, read and remove their own keys through one client at once.
TEST(VornikPersistenceClientConcurrencyTest, ConcurrentTasksKeepTheirOwnValues) {
  testing::TemporaryFolder container;
  // Points the platform stores at the temporary folder, so the suite named "Concurrent" starts
  // empty; the setting is cleared again at the end of the test.
  platform::setApplicationContainerForTesting(container.path());
  const auto io = platform::dispatch::ioDispatcher();
  const auto client = std::make_shared<VornikPersistenceClient>(
      io, std::make_shared<encryption::VornikEncryptionClient>(),
      std::make_shared<VornikPlatformPersistenceClient>("Concurrent"));

  constexpr int kTasks = 8;
  constexpr int kRounds = 5;
  std::vector<std::thread> threads;
  for (int t = 0; t < kTasks; ++t) {
    threads.emplace_back([&client, &io, t] {
      // The coroutine lambda captures nothing and takes the client and task number as parameters,
      // which are copied into the coroutine frame, so they outlive the lambda temporary made in
      // runBlocking's argument.
      platform::async::runBlocking(io, [](std::shared_ptr<VornikPersistenceClient> c, int task) -> asio::awaitable<void> {
        const std::string key = "task" + std::to_string(task);
        for (int round = 0; round < kRounds; ++round) {
          const std::string value = key + "." + std::to_string(round);
          co_await c->save(key, value);
          const auto read = co_await c->get(key);
          EXPECT_EQ(read, value);
        }
        co_await c->save(key + ".removed", std::string("x"));
        co_await c->remove(key + ".removed");
        const auto removed = co_await c->get(key + ".removed");
        EXPECT_EQ(removed, std::nullopt);
      }(client, t));
    });
  }
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < kTasks; ++t) {
    const std::string key = "task" + std::to_string(t);
    // With five rounds the last value written for task N is "taskN.4".
    EXPECT_EQ(platform::async::runBlocking(io, client->get(key)), key + "." + std::to_string(kRounds - 1));
  }
  platform::setApplicationContainerForTesting({});
}

}  // namespace
}  // namespace vornik::sdk::persistence
