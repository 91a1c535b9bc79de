// The entry guard of the C interface under faults: every allocation on the calling thread made to
// fail in turn, host completions whose waiting side raises, and instants out of the clock's range.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdlib>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <variant>

#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/net/HttpResponse.h"
#include "vornik/shared/common/networking/ResponseException.h"
#include "vornik/shared/export/CApi.h"
#include "vornik/shared/export/CApiAsync.h"
#include "vornik/shared/export/VSSDKMigrations.h"
#include "vornik/shared/export/VSSDKNetworking.h"

namespace {

// The allocation on this thread that fails next: 0 fails the next one, -1 none.
thread_local long allocationsBeforeFailure = -1;
thread_local bool allocationFailed = false;

}  // namespace

// Every allocation of the test program goes through here, so that a test can make one chosen
// allocation of the calling thread fail. All forms are replaced, so that no allocation of the
// sanitizer's runtime meets a release of ours.
namespace {

void* allocate(std::size_t size) {
  if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) {
    allocationFailed = true;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace vornik::sdk::capi {
namespace {

// What the completions of one test saw.
struct Calls {
  std::mutex mutex;
  std::condition_variable changed;
  int total = 0;
  int failures = 0;
  int outOfMemory = 0;

  void record(VornikError* error) {
    const std::lock_guard lock(mutex);
    ++total;
    if (error != nullptr) ++failures;
    if (error != nullptr && std::string(VornikError_domain(error)) == VORNIK_ERROR_DOMAIN_OUT_OF_MEMORY) ++outOfMemory;
    changed.notify_all();
  }
  void awaitTotal(int expected) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return total >= expected; });
  }
};

// A request block that finishes at once with a handle, as a host's API call would.
void answerAtOnce(void* /*blockContext*/, VSSDKHostCompletion* completion) {
  VornikError* error = nullptr;
  auto* configuration = VSSDKDFPConfiguration_initWithDfpProtectedAuthEnabled_dfpProtectedAuthMode(
      false, VSSDKDFPProtectedAuthModeOBSERVATION, &error);
  VSSDKHostCompletion_finishWithObject(completion, configuration);
  VornikRelease(configuration);
  VornikRelease(error);
}

TEST(CApiGuardTest, AFailedAllocationOfAnEntryPointEndsInOneCompletionWithAnError) {
  const auto baseline = VornikLiveObjectCount();
  Calls calls;
  const auto completion = [](void* context, void* /*result*/, VornikError* error) {
    static_cast<Calls*>(context)->record(error);
  };
  // The entry point's own allocations before it hands the work to the async runtime: the guard's
  // (the completion then runs on the calling thread) and the request's (it runs on an I/O thread).
  // Later ones belong to asio's strand creation, which asio 1.22 does not survive when its
  // allocation fails (it frees a strand whose mutex it never set).
  const long ownAllocations = 3;
  for (long failing = 0; failing < ownAllocations; ++failing) {
    allocationFailed = false;
    allocationsBeforeFailure = failing;
    VSSDKVornikNetworkRequestFunctions_vornikNetworkRequestWithRetryAndBackoffMaxRetries_initialDelay_maxDelay_factor_block_completionHandler(
        1, 1, 1, 1.0, &answerAtOnce, nullptr, nullptr, completion, &calls);
    allocationsBeforeFailure = -1;
    ASSERT_TRUE(allocationFailed) << "allocation " << failing;
    calls.awaitTotal(static_cast<int>(failing) + 1);
  }
  // And one call without a fault succeeds.
  VSSDKVornikNetworkRequestFunctions_vornikNetworkRequestWithRetryAndBackoffMaxRetries_initialDelay_maxDelay_factor_block_completionHandler(
      1, 1, 1, 1.0, &answerAtOnce, nullptr, nullptr, completion, &calls);
  calls.awaitTotal(static_cast<int>(ownAllocations) + 1);
  // Nothing answers twice: once every operation has let go of its handles, the count still matches.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (VornikLiveObjectCount() != baseline && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::lock_guard lock(calls.mutex);
  EXPECT_EQ(calls.total, ownAllocations + 1);
  EXPECT_EQ(calls.failures, ownAllocations);
  EXPECT_EQ(calls.outOfMemory, ownAllocations);
}

// A reader that copies a text copies it behind the guard: each allocation that fails answers NULL.
TEST(CApiGuardTest, AResponseBodyThatCannotBeCopiedAnswersNull) {
  const std::string body(100, 'x');
  VornikException* failure = newFailure<networking::ClientRequestException>(
      platform::net::HttpResponse(404, {}, std::vector<std::uint8_t>(body.begin(), body.end())), "GET",
      "https://api.invalid/");
  for (long failing = 0;; ++failing) {
    allocationFailed = false;
    allocationsBeforeFailure = failing;
    char* text = nullptr;
    EXPECT_NO_THROW(text = VSSDKResponseException_bodyText(failure)) << "allocation " << failing;
    allocationsBeforeFailure = -1;
    if (!allocationFailed) {
      EXPECT_STREQ(text, body.c_str());
      VornikFree(text);
      break;
    }
    EXPECT_EQ(text, nullptr) << "allocation " << failing;
  }
  VornikRelease(failure);
}

// A host completion whose finishes reach `sink`.
struct HostSide {
  std::mutex mutex;
  int delivered = 0;
  std::optional<HostValue> value;
  std::exception_ptr failure;
};

VSSDKHostCompletion* completionFor(HostSide& side, std::function<void()> before = {}) {
  return newHostCompletion([&side, before](std::exception_ptr failure, std::optional<HostValue> value) {
    if (before) before();
    const std::lock_guard lock(side.mutex);
    ++side.delivered;
    side.failure = std::move(failure);
    side.value = std::move(value);
    return true;
  });
}

TEST(CApiGuardTest, AnInstantOutsideTheClocksRangeIsRefusedAndTheCompletionStaysOpen) {
  struct Case {
    const char* name;
    std::int64_t millis;
    bool accepted;
  } cases[] = {
      {/*name=*/"latest", VSSDK_INSTANT_MAX_MILLIS, /*accepted=*/true},
      {/*name=*/"earliest", VSSDK_INSTANT_MIN_MILLIS, /*accepted=*/true},
      {/*name=*/"one after the latest", VSSDK_INSTANT_MAX_MILLIS + 1, /*accepted=*/false},
      {/*name=*/"one before the earliest", VSSDK_INSTANT_MIN_MILLIS - 1, /*accepted=*/false},
      {/*name=*/"largest 64-bit", INT64_MAX, /*accepted=*/false},
      {/*name=*/"smallest 64-bit", INT64_MIN, /*accepted=*/false},
  };
  for (const Case& c : cases) {
    HostSide side;
    VSSDKHostCompletion* completion = completionFor(side);
    EXPECT_EQ(VSSDKHostCompletion_finishWithInstant(completion, c.millis), c.accepted) << c.name;
    if (c.accepted) {
      ASSERT_EQ(side.delivered, 1) << c.name;
      const auto instant = std::get<std::chrono::system_clock::time_point>(*side.value);
      EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count(), c.millis)
          << c.name;
    } else {
      EXPECT_EQ(side.delivered, 0) << c.name;
      EXPECT_TRUE(VSSDKHostCompletion_finishWithBool(completion, true)) << c.name << ": still open";
    }
    VornikRelease(completion);
    EXPECT_EQ(side.delivered, 1) << c.name;
  }
}

TEST(CApiGuardTest, AFinishThatTheWaitingSideCouldNotTakeLeavesTheCompletionOpen) {
  HostSide side;
  int attempts = 0;
  VSSDKHostCompletion* completion = completionFor(side, [&attempts] {
    if (++attempts == 1) throw std::bad_alloc();
  });
  EXPECT_FALSE(VSSDKHostCompletion_finishWithText(completion, "first"));
  EXPECT_EQ(side.delivered, 0);
  EXPECT_TRUE(VSSDKHostCompletion_finishWithText(completion, "second"));
  EXPECT_FALSE(VSSDKHostCompletion_finishWithText(completion, "third"));
  EXPECT_EQ(std::get<std::string>(*side.value), "second");

  // Released unfinished after a refused finish, it still fails the waiting side.
  HostSide released;
  int tries = 0;
  VSSDKHostCompletion* dropped = completionFor(released, [&tries] {
    if (++tries == 1) throw std::bad_alloc();
  });
  EXPECT_FALSE(VSSDKHostCompletion_finish(dropped));
  VornikRelease(dropped);
  EXPECT_EQ(released.delivered, 1);
  EXPECT_TRUE(released.failure);
  VornikRelease(completion);
}

// Once the operation that waits for a host completion was cancelled, no finish counts: each
// finisher answers false, and so does every later one. Before the cancellation the first one
// counts.
TEST(CApiGuardTest, AFinishAfterTheWaitingOperationWasCancelledAnswersFalse) {
  const struct {
    const char* name;
    std::function<bool(VSSDKHostCompletion*)> finish;
  } finishers[] = {
      {"nothing", [](VSSDKHostCompletion* c) { return VSSDKHostCompletion_finish(c); }},
      {"text", [](VSSDKHostCompletion* c) { return VSSDKHostCompletion_finishWithText(c, "late"); }},
      {"instant", [](VSSDKHostCompletion* c) { return VSSDKHostCompletion_finishWithInstant(c, 0); }},
      {"boolean", [](VSSDKHostCompletion* c) { return VSSDKHostCompletion_finishWithBool(c, true); }},
      {"object",
       [](VSSDKHostCompletion* c) {
         VSSDKMigrationResultSuccess* success = VSSDKMigrationResultSuccess_success();
         const bool taken = VSSDKHostCompletion_finishWithObject(c, success);
         VornikRelease(success);
         return taken;
       }},
      {"failure",
       [](VSSDKHostCompletion* c) {
         VornikException* failure = platform::capi::newFailure<std::runtime_error>("late");
         const bool taken = VSSDKHostCompletion_finishWithException(c, failure);
         VornikRelease(failure);
         return taken;
       }},
  };
  for (const auto& finisher : finishers) {
    for (const bool cancelled : {false, true}) {
      SCOPED_TRACE(std::string(finisher.name) + (cancelled ? ", cancelled" : ""));
      std::promise<VSSDKHostCompletion*> asked;
      std::promise<std::exception_ptr> ended;
      auto job = platform::async::runWithCompletion<HostValue>(
          platform::dispatch::ioDispatcher(),
          awaitHost([&asked](VSSDKHostCompletion* completion) {
            asked.set_value(static_cast<VSSDKHostCompletion*>(VornikRetain(completion)));
          }),
          [&ended](std::optional<HostValue> /*value*/, std::exception_ptr failure) { ended.set_value(failure); });
      VSSDKHostCompletion* completion = asked.get_future().get();
      std::future<std::exception_ptr> outcome = ended.get_future();
      if (cancelled) {
        job.cancel();
        const std::exception_ptr failure = outcome.get();
        EXPECT_TRUE(failure && platform::isCancellation(failure));
      }
      EXPECT_EQ(finisher.finish(completion), !cancelled);
      EXPECT_FALSE(VSSDKHostCompletion_finishWithBool(completion, false)) << "a second finish";
      if (!cancelled) outcome.get();
      VornikRelease(completion);
    }
  }
}

}  // namespace
}  // namespace vornik::sdk::capi
