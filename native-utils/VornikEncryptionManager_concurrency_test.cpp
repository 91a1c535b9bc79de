/*
 * Checks that first requests for one named key, made at the same time, end with a single stored
 * key. The requests come first from eight threads of one process, then from four forked processes,
 * each test inside its own temporary application container. A barrier releases the threads
 * together, and each records its key and manager address in its own slot. Each child sends its key
 * back through a pipe. The parent compares every key with the one it reads once all children have
 * exited.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::native {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr const char kMasterKey[] = "VornikMobileMasterKey";

class VornikEncryptionManagerConcurrencyTest : public ::testing::Test {
 protected:
  vornik::testing::TemporaryApplicationContainer container_;
};

TEST_F(VornikEncryptionManagerConcurrencyTest, ThreadsAskingAtOnceGetOneKey) {
  constexpr int kThreads = 8;
  // All eight threads wait here, so their shared() and getEncryptionKey calls race each other.
  std::barrier start(kThreads);
  std::vector<vornik::platform::SecretBytes> keys(kThreads);
  std::vector<VornikEncryptionManager*> instances(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      instances[i] = &VornikEncryptionManager::shared();
      // Each thread writes only its own pre-sized slot, so no lock is needed; the joins below make
      // the writes visible.
      keys[i] = instances[i]->getEncryptionKey(kMasterKey);
    });
  }
  for (auto& thread : threads) thread.join();
  // Every key must be 32 bytes and equal to thread 0's, and every thread must have seen the same
  // manager address.
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(keys[i].size(), 32u);
    EXPECT_EQ(keys[i], keys[0]);
    EXPECT_EQ(instances[i], instances[0]);
  }
}

TEST_F(VornikEncryptionManagerConcurrencyTest, ProcessesAskingAtOnceGetOneKey) {
  constexpr int kProcesses = 4;
  // The parent has not touched this container, so no child inherits a connection to it.
  std::vector<std::pair<pid_t, int>> children;
  for (int p = 0; p < kProcesses; ++p) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // In the child, _exit rather than return keeps the child out of the test framework's teardown.
    // Exit code 1 marks a short write and 2 an exception.
    if (pid == 0) {
      ::close(fds[0]);
      try {
        const auto key = VornikEncryptionManager::shared().getEncryptionKey(kMasterKey);
        const bool written = ::write(fds[1], key.data(), key.size()) == static_cast<ssize_t>(key.size());
        ::_exit(written ? 0 : 1);
      } catch (...) {
        ::_exit(2);
      }
    }
    ::close(fds[1]);
    children.emplace_back(pid, fds[0]);
  }
  std::vector<Bytes> keys;
  for (const auto& [pid, fd] : children) {
    Bytes key(32);
    EXPECT_EQ(::read(fd, key.data(), key.size()), 32);
    ::close(fd);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child that failed to write or threw shows up here through its exit code.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    keys.push_back(key);
  }
  // Read after every child has exited, so this is the key that ended up stored.
  const auto stored = VornikEncryptionManager::shared().getEncryptionKey(kMasterKey);
  for (const auto& key : keys) EXPECT_EQ(key, stored);
}

}  // namespace
}  // namespace vornik::native
