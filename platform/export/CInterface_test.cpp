/*
 * Tests the C interface's handle and error helpers. It checks reference counting and the
 * live-object count, the readers of an error's domain, code and user-information entries, and the
 * single out-of-memory error. It shows that `guarded` turns a thrown exception into an error
 * result. Through `runAsync`, it checks that a completion runs exactly once: on another thread
 * when the start fails, or inline when a delivery claimed the call first.
 */
#include "vornik/platform/export/CInterface.h"

#include <gtest/gtest.h>

#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform::capi {
namespace {

// Copies an owned text result into a std::string, then frees it with VornikFree, so no test leaks
// a text it reads; a NULL result becomes "(null)" so it can be compared as text.
std::string take(char* text) {
  std::string copy = text == nullptr ? "(null)" : text;
  VornikFree(text);
  return copy;
}

// Counts are compared with the value read at the start, so other live handles do not matter: after
// retain plus one release the count stays at before + 1, and only the second release frees the
// error.
TEST(CInterfaceTest, HandlesCountReferencesAndFreeOnTheLastRelease) {
  const auto before = VornikLiveObjectCount();
  auto* error = newError(platform::Error("d", 7));
  EXPECT_EQ(VornikLiveObjectCount(), before + 1);
  EXPECT_EQ(VornikRetain(error), error);
  VornikRelease(error);
  EXPECT_EQ(VornikLiveObjectCount(), before + 1);
  EXPECT_STREQ(VornikObject_className(error), "VornikError");
  VornikRelease(error);
  EXPECT_EQ(VornikLiveObjectCount(), before);
  VornikRelease(nullptr);
  EXPECT_EQ(VornikRetain(nullptr), nullptr);
  EXPECT_STREQ(VornikObject_className(nullptr), "");
}

// Entries keep insertion order, so index 1 is "number" and index 3, one past the three entries,
// gives NULL; the number 42 reads as the text "42", and only the failure entry yields an exception
// handle.
TEST(CInterfaceTest, ErrorReadersGiveEveryUserInformationEntry) {
  auto* error = newError(platform::Error(
      "com.example", -3,
      {{"text", std::string("a")}, {"number", std::int64_t{42}},
       {"failure", std::make_exception_ptr(platform::IllegalStateException(std::string("broken")))}}));
  EXPECT_STREQ(VornikError_domain(error), "com.example");
  EXPECT_EQ(VornikError_code(error), -3);
  ASSERT_EQ(VornikError_userInfoCount(error), 3u);
  EXPECT_EQ(take(VornikError_userInfoKeyAt(error, 1)), "number");
  EXPECT_EQ(VornikError_userInfoKeyAt(error, 3), nullptr);
  EXPECT_EQ(take(VornikError_userInfoText(error, "text")), "a");
  EXPECT_EQ(take(VornikError_userInfoText(error, "number")), "42");
  EXPECT_EQ(take(VornikError_userInfoText(error, "absent")), "(null)");
  auto* failure = VornikError_userInfoException(error, "failure");
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(VornikError_userInfoException(error, "failure"), failure);  // made once, borrowed
  EXPECT_EQ(take(VornikException_message(failure)), "broken");
  EXPECT_EQ(VornikError_userInfoException(error, "text"), nullptr);
  // With no localized-description entry, the description is built from the domain and code.
  EXPECT_EQ(take(VornikError_localizedDescription(error)),
            "The operation couldn’t be completed. (com.example error -3.)");
  VornikRelease(error);
}

// A bad_alloc always maps to the same process-wide error: a second newError answers the same
// pointer.
TEST(CInterfaceTest, OutOfMemoryIsOneProcessWideErrorThatReleasesSafely) {
  auto* error = newError(std::make_exception_ptr(std::bad_alloc()));
  EXPECT_STREQ(VornikError_domain(error), VORNIK_ERROR_DOMAIN_OUT_OF_MEMORY);
  EXPECT_EQ(newError(std::make_exception_ptr(std::bad_alloc())), error);
  for (int i = 0; i < 3; ++i) VornikRelease(error);  // more releases than references: still alive
  EXPECT_STREQ(VornikError_domain(error), VORNIK_ERROR_DOMAIN_OUT_OF_MEMORY);
}

// A throwing body makes guarded answer 0 and store a "BridgedException" error whose localized
// description is the exception's message; a body that returns passes its value (5) through and
// leaves the out-parameter NULL.
TEST(CInterfaceTest, GuardTurnsAnyFailureIntoTheErrorResult) {
  VornikError* error = nullptr;
  EXPECT_EQ(guarded(&error, []() -> int { throw std::runtime_error("boom"); }), 0);
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(VornikError_domain(error), "BridgedException");
  EXPECT_EQ(take(VornikError_userInfoText(error, VORNIK_LOCALIZED_DESCRIPTION_KEY)), "boom");
  VornikRelease(error);
  VornikError* untouched = nullptr;
  EXPECT_EQ(guarded(&untouched, [] { return 5; }), 5);
  EXPECT_EQ(untouched, nullptr);
}

// What a completion saw: how often it ran, on which thread, and the error's message.
struct Seen {
  int calls = 0;
  std::thread::id thread;
  std::string message;
  // Set only on the first call, because a second set_value on a promise throws; any later call
  // shows up only in `calls`.
  std::promise<void> done;
};

// The C completion callback: `context` is the Seen that the test owns, and `error` is NULL on
// success, which leaves the message empty.
void record(void* context, VornikError* error) {
  auto* seen = static_cast<Seen*>(context);
  seen->thread = std::this_thread::get_id();
  seen->message = error == nullptr ? "" : take(VornikError_localizedDescription(error));
  if (++seen->calls == 1) seen->done.set_value();
}

// Builds the failure handler for runAsync, which delivers the exception to `record` through
// callWithError with `seen` as context.
auto failWith(Seen* seen) {
  return [seen](std::exception_ptr failure) { callWithError(&record, seen, failure); };
}

TEST(CInterfaceTest, AsyncGuardFailsAStartThatRaisesOnceOnAnIoThread) {
  Seen seen;
  runAsync([](const Claim&) { failNullArgument("provider"); }, failWith(&seen));
  seen.done.get_future().wait();
  EXPECT_EQ(seen.calls, 1);
  // The failure must be delivered on a thread other than the test's, never inline.
  EXPECT_NE(seen.thread, std::this_thread::get_id());
  EXPECT_EQ(seen.message, "Argument provider must not be NULL");
}

// Here claim() succeeds, so the start itself completes the call inline with no error. The later
// throw must not add a second call. No wait is needed because that one call has already run before
// runAsync returns.
TEST(CInterfaceTest, AsyncGuardDoesNotFailACallThatADeliveryClaimedBeforeTheStartRaised) {
  Seen seen;
  runAsync(
      [&seen](const Claim& claim) {
        if (claim()) callWithError(&record, &seen, nullptr);
        throw std::runtime_error("raised after the work was handed off");
      },
      failWith(&seen));
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.message, "");
}

}  // namespace
}  // namespace vornik::platform::capi
