#include "vornik/platform/async/Run.h"

#include <string>

namespace vornik::platform::async::detail {

void checkMayBlockOn(const dispatch::Dispatcher& dispatcher) {
  if (dispatch::isMainThread() && dispatcher == dispatch::mainDispatcher()) {
    throw IllegalStateException(std::string("runBlocking on the main dispatcher from its own thread would never end"));
  }
}

}  // namespace vornik::platform::async::detail
