// A program that uses the installed SDK as a user's SDK layer would: one call into each library,
// with a coroutine run on the platform's I/O dispatcher.
#include <vornik/native-utils/VornikEncryptionManager.h>
#include <vornik/platform/async/Run.h>
#include <vornik/platform/dispatch/Dispatcher.h>
#include <vornik/platform/foundation/Version.h>
#include <vornik/shared/common/data/PublicTokenInfo.h>
#include <vornik/shared/common/data/VornikError.h>

#include <asio/awaitable.hpp>

#include <cstdio>
#include <exception>
#include <string>

namespace {

asio::awaitable<int> answer() { co_return 42; }

}  // namespace

int main() {
  using namespace vornik;
  const int fromTask = platform::async::runBlocking(platform::dispatch::ioDispatcher(), answer());
  const auto& manager = native::VornikEncryptionManager::shared();
  try {
    sdk::data::getPublicTokenInfo("not a token");
    std::puts("a malformed token was accepted");
    return 1;
  } catch (const std::exception& e) {
    std::printf("refused: %s\n", e.what());
  }
  (void)manager;
  std::printf("platform %s, task %d\n", platform::version(), fromTask);
  return fromTask == 42 ? 0 : 1;
}
