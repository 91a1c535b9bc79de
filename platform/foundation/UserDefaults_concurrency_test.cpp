#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "vornik/platform/foundation/UserDefaults.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::platform {
namespace {

// Threads with their own objects of one suite write, read and remove at once; every change that
// was not undone is in the shared view at the end.
TEST(UserDefaultsConcurrencyTest, ThreadsOfOneProcessShareTheSuiteWithoutLosingChanges) {
  testing::TemporaryApplicationContainer container;
  constexpr int kThreads = 6;
  constexpr int kKeysEach = 12;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const auto defaults = UserDefaults::withSuiteName("Threads");
      for (int i = 0; i < kKeysEach; ++i) {
        const std::string key = std::string("t") + std::to_string(t) + "." + std::to_string(i);
        defaults->setObject(std::string("v") + std::to_string(i), key);
        EXPECT_EQ(defaults->stringForKey(key), std::string("v") + std::to_string(i));
        if (i % 3 == 0) defaults->removeObjectForKey(key);
        (void)defaults->dictionaryRepresentation();
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const auto all = UserDefaults::withSuiteName("Threads")->dictionaryRepresentation();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kKeysEach; ++i) {
      const std::string key = std::string("t") + std::to_string(t) + "." + std::to_string(i);
      EXPECT_EQ(all.count(key), i % 3 == 0 ? 0u : 1u) << key;
    }
  }
}

}  // namespace
}  // namespace vornik::platform
