// Children forked while the parent's threads keep the libraries' shared structures busy: each
// child makes one call of the table and must end at once, the call either working as in any
// process or refused as a forked child's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/native-utils/export/VornikNativeUtilsC.h"
#include "vornik/platform/async/CancellableWait.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/async/StateFlow.h"
#include "vornik/platform/async/TaskScope.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/dispatch/DroppedFailures.h"
#include "vornik/platform/foundation/UserDefaults.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/platform/security/Keychain.h"
#include "vornik/platform/webkit/WebView.h"
#include "vornik/telemetry/export/VornikDFPC.h"
#include "vornik/telemetry/run/VornikDFP.h"
#include "vornik/testing/TestCertificateAuthority.h"
#include "vornik/testing/TestSupport.h"

namespace vornik {
namespace {

using namespace std::chrono_literals;
using platform::async::StateFlow;

// Each entry runs in this many children, one fork per entry per round: with the twelve entries of
// the table that makes 240 children in all.
constexpr int kForksPerEntry = 20;
// How long the parent waits for one child before it kills the child and counts it as hung.
constexpr auto kChildLimit = 2s;
constexpr char kEncryptionKeyName[] = "fork-test-key";

// The parent adds this keychain item before forking, and both a busy thread and the keychain-read
// entry query it.
platform::security::ItemQuery keychainItem() {
  platform::security::ItemQuery item;
  item.account = "fork-test";
  item.service = "forked-child";
  return item;
}

asio::awaitable<void> nothing() { co_return; }

// The start function drops its completion, so nothing resumes the wait and only cancellation can
// end this task.
asio::awaitable<void> waitUntilCancelled() {
  auto nobody = [](platform::async::CancellableWait<void>::Completion) {};
  co_await platform::async::CancellableWait<void>::wait(nobody);
}

// The structures that the parent's threads keep busy and that the children call.
struct Shared {
  StateFlow<int> flow{0};
  // Empty at construction and filled by the test, so the subscription exists before any child is
  // forked.
  std::optional<StateFlow<int>::Subscription> observer;
  platform::async::TaskScope scope{platform::dispatch::ioDispatcher()};
  // Holds the job launched into scope that never ends by itself; the cancellation entry cancels it
  // in the children.
  std::optional<platform::async::Job> waiting;
  dfp::VornikDFP telemetry;
  std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::withSuiteName("forked-child");
  // Both handles come from the C interface, and the destructor releases only telemetryHandle.
  VornikEncryptionManager* manager = VornikEncryptionManager_shared();
  VornikDFP* telemetryHandle = VornikDFP_init();
  ~Shared() { VornikRelease(telemetryHandle); }
};

// True when `call` raised IllegalStateException saying that this is a forked child.
bool refusedAsForkedChild(const std::function<void()>& call) {
  // A normal return, or any other exception, counts as not refused, so an entry using this helper
  // passes only when the call refuses.
  try {
    call();
  } catch (const platform::IllegalStateException& refused) {
    return std::string(refused.what()).find("forked child") != std::string::npos;
  } catch (...) {
  }
  return false;
}

struct Entry {
  // Used only in the failure messages.
  const char* name;
  // In the child: true when the call behaved as a forked child's call must.
  std::function<bool(Shared&)> call;
};

const std::vector<Entry>& entries() {
  // Built once on first use, and the parent builds it before the first fork, so each child indexes
  // a table already present in its copied memory.
  static const std::vector<Entry> table{
      {"task",
       [](Shared&) {
         // The completion must run before runWithCompletion returns, and with a cancellation
         // error, because the count is checked right after the call: in a child the task is
         // expected to be cancelled, not run.
         int cancelled = 0;
         platform::async::runWithCompletion<void>(platform::dispatch::ioDispatcher(), nothing(),
                                                  [&cancelled](std::exception_ptr error) {
                                                    if (error && platform::isCancellation(error)) ++cancelled;
                                                  });
         return cancelled == 1;
       }},
      {"state-flow-value", [](Shared& shared) { return refusedAsForkedChild([&] { shared.flow.setValue(-1); }); }},
      {"state-flow-observer",
       [](Shared& shared) {
         return refusedAsForkedChild(
             [&] { auto ignored = shared.flow.subscribe(platform::dispatch::ioDispatcher(), [](const int&) {}); });
       }},
      {"cancellation",
       [](Shared& shared) {
         // Cancels the job inherited from the parent and then the whole scope, and the entry
         // passes once both return; the parent's time limit catches a hang.
         shared.waiting->cancel();
         shared.scope.cancel();
         return true;
       }},
      {"engine-ca-file",
       [](Shared&) { return refusedAsForkedChild([] { (void)platform::net::HttpEngine::shared().extraCaFile(); }); }},
      {"keychain-read",
       [](Shared&) {
         // The parent added this item before forking, so the child's read must find it.
         auto query = keychainItem();
         query.returnData = true;
         platform::security::ItemResult result;
         return platform::security::itemCopyMatching(query, &result) == platform::security::kStatusSuccess;
       }},
      {"user-defaults-write",
       [](Shared& shared) {
         // The value is unique to this child and is read back, so the check passes only when the
         // child sees its own write.
         const std::string mine = "child-" + std::to_string(::getpid());
         shared.defaults->setObject(mine, "child");
         return shared.defaults->stringForKey("child") == mine;
       }},
      {"log-line",
       [](Shared&) {
         // Passes unless the report throws or hangs.
         platform::reportDroppedFailure("a forked child's line", std::make_exception_ptr(std::runtime_error("logged")));
         return true;
       }},
      {"telemetry-id",
       [](Shared& shared) {
         int answers = 0;
         // answers is checked right after the call, so the callback has to run before
         // getTelemetryID returns.
         shared.telemetry.getTelemetryID([&answers](const std::string&) { ++answers; });
         return answers == 1;
       }},
      {"c-encryption-key",
       [](Shared& shared) {
         // key and error start empty, and text and key.bytes are handed to VornikFree whatever the
         // outcome; the entry passes only when the call fails with a description that mentions a
         // forked child.
         VornikBytes key{nullptr, 0};
         VornikError* error = nullptr;
         const bool answered = VornikEncryptionManager_getEncryptionKeyWithName_error(shared.manager, kEncryptionKeyName,
                                                                                      &key, &error);
         char* text = VornikError_localizedDescription(error);
         const bool refused = !answered && text != nullptr && std::string(text).find("forked child") != std::string::npos;
         VornikFree(text);
         VornikFree(key.bytes);
         return refused;
       }},
      {"c-telemetry-id",
       [](Shared& shared) {
         int answers = 0;
         // The context pointer carries the counter into a callback without captures, which a
         // lambda needs before it converts to a plain function pointer.
         VornikDFP_getTelemetryID(
             shared.telemetryHandle, [](void* context, const char*) { ++*static_cast<int*>(context); }, &answers);
         return answers == 1;
       }},
      {"encryption-key",
       [](Shared&) {
         // Unlike the C form above, the C++ manager must still give a key in the child, of the 32
         // bytes the parent checked before forking.
         return native::VornikEncryptionManager::shared().getEncryptionKey(kEncryptionKeyName).size() == 32;
       }},
  };
  return table;
}

class ForkedChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test runs with no web engine, and TearDown sets it back to null.
    platform::webkit::setWebEngine(platform::webkit::noWebEngine());
    // The parent's log lines, and the children's, go nowhere.
    savedErrors_ = ::dup(STDERR_FILENO);
    // O_CLOEXEC keeps this descriptor out of any program exec'd later; once dup2 has copied it
    // onto stderr it is closed.
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(nowhere, 0);
    ASSERT_GE(::dup2(nowhere, STDERR_FILENO), 0);
    ::close(nowhere);
  }
  void TearDown() override {
    // The busy threads are joined before stderr is restored, so none of their lines reach the real
    // stderr.
    stopBusyThreads();
    ::dup2(savedErrors_, STDERR_FILENO);
    ::close(savedErrors_);
    platform::webkit::setWebEngine(nullptr);
  }

  // Each function runs in a loop on a thread of its own until the test ends.
  void keepBusy(const std::vector<std::function<void()>>& steps) {
    // Each step is copied into its thread's lambda, so the vector passed in may go away once this
    // returns.
    for (const auto& step : steps) {
      busy_.emplace_back([this, step] {
        while (!stop_.load()) step();
      });
    }
  }
  void stopBusyThreads() {
    // TearDown also calls this after the test body already has; busy_ is then empty and nothing is
    // joined.
    stop_.store(true);
    for (auto& thread : busy_) thread.join();
    busy_.clear();
  }

  testing::TemporaryApplicationContainer container_;
  // The duplicate of the real stderr, put back in TearDown.
  int savedErrors_ = -1;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> busy_;
};

TEST_F(ForkedChildTest, EveryEntryEndsAtOnceInAChildForkedWhileTheParentsThreadsWork) {
  namespace async = platform::async;
  const auto io = platform::dispatch::ioDispatcher();
  const auto caFile = testing::TestCertificateAuthority::shared().caCertificateFile();
  // Built before any busy thread starts; the busy steps use it, so they are joined before it goes
  // out of scope at the end of the body.
  Shared shared;
  // Both telemetry forms are configured in the parent, so the children's telemetry-id entries call
  // configured instances.
  shared.telemetry.configureWithPublicToken("public-token", std::string("https://127.0.0.1:9/submit"));
  VornikDFP_configureWithPublicToken_submitURL(shared.telemetryHandle, "public-token", "https://127.0.0.1:9/submit");
  shared.observer.emplace(shared.flow.subscribe(io, [](const int&) {}));
  shared.waiting.emplace(shared.scope.launch(waitUntilCancelled()));
  auto item = keychainItem();
  // The item's data is 16 bytes, each of value 7.
  item.valueData = platform::security::Bytes(16, 7);
  ASSERT_EQ(platform::security::itemAdd(item), platform::security::kStatusSuccess);
  // Makes sure a key of 32 bytes exists under the name before forking, the size the encryption-key
  // entry checks.
  ASSERT_EQ(native::VornikEncryptionManager::shared().getEncryptionKey(kEncryptionKeyName).size(), 32u);

  std::atomic<int> value{0};
  // Each step keeps busy a structure that some entry of the table touches, so the forks land while
  // that structure is in use on another thread.
  keepBusy({
      [&] { async::runBlocking(io, nothing()); },
      [&] { shared.flow.setValue(value.fetch_add(1)); },
      [&] {
        // Launches, cancels and awaits a job in the shared scope, the same scope that the
        // cancellation entry cancels in the children.
        auto job = shared.scope.launch(waitUntilCancelled());
        job.cancel();
        (void)job.waitForCompletion(10s);
      },
      [&] {
        platform::net::HttpEngine::shared().setExtraCaFile(caFile);
        (void)platform::net::HttpEngine::shared().extraCaFile();
      },
      [&] {
        auto query = keychainItem();
        query.returnData = true;
        platform::security::ItemResult result;
        (void)platform::security::itemCopyMatching(query, &result);
      },
      [&] { shared.defaults->setObject(std::int64_t{value.load()}, "parent"); },
      [] {
        platform::reportDroppedFailure("the parent's line", std::make_exception_ptr(std::runtime_error("logged")));
      },
      [&] {
        shared.telemetry.setPublicToken(std::string("public-token"));
        (void)shared.telemetry.PublicToken();
      },
      [] { (void)native::VornikEncryptionManager::shared().getEncryptionKey(kEncryptionKeyName); },
  });

  const auto& table = entries();
  // Per entry, how many children were killed at the limit and how many ended other than by exiting
  // with status 0.
  std::vector<int> hung(table.size(), 0);
  std::vector<int> wrong(table.size(), 0);
  for (int round = 0; round < kForksPerEntry; ++round) {
    for (std::size_t index = 0; index < table.size(); ++index) {
      // Each child runs exactly one entry and then ends with _exit.
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        bool behaved = false;
        try {
          // An exception from the call counts as misbehaving, the same as a false result.
          behaved = table[index].call(shared);
        } catch (...) {
        }
        ::_exit(behaved ? 0 : 1);
      }
      int status = 0;
      const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
      // waitpid has no timeout, so the parent polls every millisecond; a child still running after
      // 2 s is killed and then reaped.
      while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          ::kill(pid, SIGKILL);
          ::waitpid(pid, &status, 0);
          ++hung[index];
          // Resets status so a killed child counts only as hung: a status of 0 reads as exited
          // with code 0, which the check below does not count as wrong.
          status = 0;
          break;
        }
        std::this_thread::sleep_for(1ms);
      }
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++wrong[index];
    }
  }
  // Joined here, before shared goes out of scope, because the busy steps still use it.
  stopBusyThreads();
  for (std::size_t index = 0; index < table.size(); ++index) {
    EXPECT_EQ(hung[index], 0) << table[index].name << ": children still alive after 2 s, of " << kForksPerEntry;
    EXPECT_EQ(wrong[index], 0) << table[index].name << ": children whose call went wrong, of " << kForksPerEntry;
  }
}

}  // namespace
}  // namespace vornik
