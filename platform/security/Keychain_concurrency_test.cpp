/*
 * Drives the public keychain calls from several threads, and from forked processes, against one
 * temporary application container. The tests check that the store's uniqueness rule, its
 * connection pool and its file locking keep every result exact. Each test starts its workers,
 * joins or waits for all of them, and only then counts what the keychain holds, so the expected
 * numbers do not depend on timing.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vornik/platform/security/Keychain.h"
#include "vornik/testing/SimulatedBiometryDevice.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::platform::security {
namespace {

// The update replaces only the stored data, with the bytes of `text`.
ItemUpdate newData(const std::string& text) {
  ItemUpdate update;
  update.valueData = Bytes(text.begin(), text.end());
  return update;
}

// Account and service both take `name`, so one string names an item. Data is set only when
// non-empty, so the same helper builds both lookups and adds.
ItemQuery item(const std::string& name, const std::string& data = {}) {
  ItemQuery query;
  query.account = name;
  query.service = name;
  if (!data.empty()) query.valueData = Bytes(data.begin(), data.end());
  return query;
}

class KeychainConcurrencyTest : public ::testing::Test {
 protected:
  vornik::testing::TemporaryApplicationContainer container_;
};

// All threads add the same account and service with different data. The table is unique over
// class, account, service and synchronizable, so exactly one insert gets through: with 8 threads
// the expected split is 1 success and 7 duplicates, and any other status fails the test.
TEST_F(KeychainConcurrencyTest, OneOfManyEqualAddsWins) {
  constexpr int kThreads = 8;
  std::atomic<int> added{0};
  std::atomic<int> duplicates{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      const auto status = itemAdd(item("same", "value" + std::to_string(i)));
      if (status == kStatusSuccess) ++added;
      if (status == kStatusDuplicateItem) ++duplicates;
      if (status != kStatusSuccess && status != kStatusDuplicateItem) ADD_FAILURE() << "status " << status;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(added.load(), 1);
  EXPECT_EQ(duplicates.load(), kThreads - 1);
}

// Each thread works only on its own names, so no two threads touch the same row. A round adds,
// updates, reads back "b", and on odd rounds deletes.
TEST_F(KeychainConcurrencyTest, ThreadsWorkSideBySide) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 10;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const auto name = "thread" + std::to_string(t) + "-" + std::to_string(round);
        auto read = item(name);
        read.returnData = true;
        ItemResult result;
        // The && chain stops at the first failing step, so a round counts at most one failure.
        const bool ok = itemAdd(item(name, "a")) == kStatusSuccess &&
                        itemUpdate(item(name), newData("b")) == kStatusSuccess &&
                        itemCopyMatching(read, &result) == kStatusSuccess && std::get<Bytes>(result) == Bytes{'b'} &&
                        (round % 2 == 0 || itemDelete(item(name)) == kStatusSuccess);
        if (!ok) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  ItemQuery all;
  all.matchLimit = MatchLimit::All;
  all.returnAttributes = true;
  ItemResult result;
  ASSERT_EQ(itemCopyMatching(all, &result), kStatusSuccess);
  // The even rounds 0, 2, 4, 6 and 8 keep their item: (10 + 1) / 2 = 5 per thread, and 6 × 5 = 30
  // in all.
  EXPECT_EQ(std::get<std::vector<ItemAttributes>>(result).size(), std::size_t{kThreads * ((kRounds + 1) / 2)});
}

// The item needs biometry, so each of the 6 reads prompts the simulated device on its own. The
// test expects 6 prompts, not one approval shared between threads.
TEST_F(KeychainConcurrencyTest, ProtectedItemIsReadByManyThreadsAtOnce) {
  auto device = std::make_shared<vornik::testing::SimulatedBiometryDevice>();
  const vornik::testing::ScopedAuthenticationDevice installed(device);
  auto protectedItem = item("bio", "secret");
  protectedItem.accessControl =
      AccessControl{Accessibility::WhenPasscodeSetThisDeviceOnly, kAccessControlBiometryCurrentSet};
  ASSERT_EQ(itemAdd(protectedItem), kStatusSuccess);
  constexpr int kThreads = 6;
  std::atomic<int> read{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      auto query = item("bio");
      query.returnData = true;
      ItemResult result;
      if (itemCopyMatching(query, &result) == kStatusSuccess && std::get<Bytes>(result) == Bytes{'s', 'e', 'c', 'r', 'e', 't'}) {
        ++read;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(read.load(), kThreads);
  EXPECT_EQ(device->promptCount(), kThreads);
}

TEST_F(KeychainConcurrencyTest, ProcessesShareOneKeychain) {
  constexpr int kProcesses = 4;
  constexpr int kItems = 15;
  // The parent has not touched this container yet, so no child inherits a connection to it.
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Each child runs its own adds and leaves through _exit, which skips static destructors and
    // the test framework's exit handling in the child's copy of the process. Its exit code reports
    // whether any add failed.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failed = 0;
      for (int i = 0; i < kItems; ++i) {
        if (itemAdd(item(std::string("p") + std::to_string(p) + "-" + std::to_string(i), "v")) != kStatusSuccess) ++failed;
        // Every child adds the same 15 shared names, so for each name one process wins and the
        // others see a duplicate, which counts as success here.
        const auto shared = itemAdd(item("shared-" + std::to_string(i), "v"));
        if (shared != kStatusSuccess && shared != kStatusDuplicateItem) ++failed;
      }
      ::_exit(failed == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // After all children have exited: 4 × 15 own items plus 15 shared ones, 75 rows.
  ItemQuery all;
  all.matchLimit = MatchLimit::All;
  all.returnAttributes = true;
  ItemResult result;
  ASSERT_EQ(itemCopyMatching(all, &result), kStatusSuccess);
  // Every child's own items, and each shared name once.
  EXPECT_EQ(std::get<std::vector<ItemAttributes>>(result).size(), std::size_t{kProcesses * kItems + kItems});
}

}  // namespace
}  // namespace vornik::platform::security
