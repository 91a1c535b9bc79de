#include "vornik/shared/export/CApiAsync.h"

#include "vornik/platform/async/CancellableWait.h"

namespace vornik::sdk::capi {

asio::awaitable<HostValue> awaitHost(std::function<void(VSSDKHostCompletion*)> invoke) {
  using Wait = platform::async::CancellableWait<HostValue>;
  co_return co_await Wait::wait([&invoke](Wait::Completion completion) {
    VSSDKHostCompletion* handle =
        newHostCompletion([completion](std::exception_ptr failure, std::optional<HostValue> value) {
          return failure ? completion.fail(std::move(failure)) : completion.resume(std::move(*value));
        });
    // The host's callback gets the completion borrowed; dropping the last reference unfinished
    // fails the wait.
    struct Drop {
      VSSDKHostCompletion* handle;
      ~Drop() { VornikRelease(handle); }
    } drop{handle};
    invoke(handle);
  });
}

}  // namespace vornik::sdk::capi
