#include "vornik/platform/dispatch/Dispatcher.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform::dispatch {
namespace {

constexpr auto kSafetyNet = std::chrono::seconds(30);

bool runsOnMainThread(const Dispatcher& dispatcher) {
  std::promise<bool> onMain;
  auto answer = onMain.get_future();
  dispatcher.post([&onMain] { onMain.set_value(isMainThread()); });
  if (answer.wait_for(kSafetyNet) != std::future_status::ready) throw std::runtime_error("posted work never ran");
  return answer.get();
}

TEST(DispatcherTest, SameDispatcherComparesEqual) {
  EXPECT_EQ(ioDispatcher(), ioDispatcher());
  EXPECT_EQ(mainDispatcher(), mainDispatcher());
  EXPECT_FALSE(ioDispatcher() == mainDispatcher());
  asio::io_context context;
  EXPECT_EQ(Dispatcher(context.get_executor()), Dispatcher(context.get_executor()));
  EXPECT_FALSE(Dispatcher(context.get_executor()) == mainDispatcher());
}

TEST(DispatcherTest, WorkRunsOnTheDispatchersOwnThreads) {
  EXPECT_FALSE(isMainThread());
  EXPECT_TRUE(runsOnMainThread(mainDispatcher()));
  EXPECT_FALSE(runsOnMainThread(ioDispatcher()));
}

TEST(DispatcherTest, MainQueueKeepsRunningAfterWorkThatThrows) {
  mainDispatcher().post([] { throw std::runtime_error("expected in this test"); });
  EXPECT_TRUE(runsOnMainThread(mainDispatcher()));
}

TEST(DispatcherTest, EmptyExecutorIsRejected) {
  EXPECT_THROW(Dispatcher{asio::any_io_executor()}, InvalidArgumentException);
}

}  // namespace
}  // namespace vornik::platform::dispatch
