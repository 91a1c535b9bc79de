// Host programs (testing/ProcessExitChild.cpp) that end while the platform library's threads are
// busy: every run must end with the status the program chose, never with a signal. Each scenario
// runs several times, with its exit at a different moment of the work.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "vornik/testing/ChildProcess.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::platform::dispatch {
namespace {

struct Scenario {
  const char* name;
  int runs;
};

// Names the case in test listings instead of its bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

std::string caseName(const ::testing::TestParamInfo<Scenario>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

class ProcessExitTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(ProcessExitTest, EndsCleanly) {
  for (int run = 0; run < GetParam().runs; ++run) {
    const testing::TemporaryFolder container;
    const auto result =
        testing::runProcess(VORNIK_EXIT_CHILD, {GetParam().name, container.path().string(), std::to_string(run)});
    ASSERT_EQ(result.termSignal, 0) << "run " << run << ": " << result.errors;
    ASSERT_EQ(result.exitCode, 0) << "run " << run << ": " << result.errors;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, ProcessExitTest,
    ::testing::Values(
        // The main dispatcher is made first, then the process's first OpenSSL use is on I/O threads.
        Scenario{"openssl-on-io", /*runs=*/16},
        // Passkey registrations and sign-ins (key generation, keychain, signatures) in flight.
        Scenario{"passkey", 12},
        // Biometric prompts, each approval followed by key work on the prompt's thread.
        Scenario{"biometric", 12},
        // A prompt that is never answered holds the exit for a bounded time only.
        Scenario{"prompt-never-answered", 1},
        // exit() called from a handler of the main dispatcher while the I/O dispatcher works.
        Scenario{"exit-on-dispatcher", 10},
        // An explicit stop amid all of the above: every thread is gone afterwards, nothing runs.
        Scenario{"shutdown-then-exit", 10},
        // The stop called on the main dispatcher's own thread.
        Scenario{"shutdown-on-dispatcher", 5},
        // The stop before any use: later dispatchers start no thread.
        Scenario{"shutdown-before-use", 1},
        // I/O work that uses OpenSSL for ever, past the stop's bound, while the process exits.
        Scenario{"openssl-outlives-stop", 4},
        // I/O work that logs refused user-defaults writes while the process exits.
        Scenario{"logging-at-exit", 12},
        // Requests that are never answered, a blocking wait on another thread and tasks started
        // while the stop runs: each ends once, as cancelled, by the end of shutdown().
        Scenario{"cancel-open-work", 10},
        // Completions of callback-style components queued behind busy dispatchers at the stop: each
        // is delivered exactly once, as a cancellation on the stopping thread.
        Scenario{"completion-at-stop", 6},
        // Whatever a caller lent to the task it waits for stays valid until its wait returns: a
        // body that blocks its thread past the stop's bound, a body that stops everything itself,
        // and a task that waits for a child on a thread pool of the host's.
        Scenario{"body-past-stop", 1},
        Scenario{"stop-in-body", 2},
        Scenario{"child-on-host-pool", 2},
        // A child forked after the threads ran exits at once (odd runs shut down in the child first).
        Scenario{"fork-exit", 10},
        // A forked child's post, task, blocking wait and HTTP request answer at once.
        Scenario{"fork-use", 6},
        // The owned threads carry their short names.
        Scenario{"thread-names", 1},
        // The libraries' own crypto on the main thread is the process's first use of OpenSSL; then
        // OpenSSL work on the I/O threads outlives the stop's bound. C++ entries, then C entries.
        Scenario{"crypto-first-sha256", 2}, Scenario{"crypto-first-uuid", 2},
        Scenario{"crypto-first-random-bytes", 2}, Scenario{"crypto-first-symmetric-key", 2},
        Scenario{"crypto-first-ed25519", 2}, Scenario{"crypto-first-c-code-verifier", 2},
        Scenario{"crypto-first-c-ed25519-pair", 2}),
    caseName);

}  // namespace
}  // namespace vornik::platform::dispatch
