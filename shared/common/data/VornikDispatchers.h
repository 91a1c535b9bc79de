#pragma once

#include <memory>

#include "vornik/shared/Export.h"
#include "vornik/platform/dispatch/Dispatcher.h"

namespace vornik::sdk::data {

/// The dispatchers on which the core runs asynchronous work. Plain record.
class VORNIK_SDK_EXPORT VornikDispatchers final {
 public:
  VornikDispatchers(platform::dispatch::Dispatcher ioDispatcher, platform::dispatch::Dispatcher mainDispatcher);

  /// The pool of worker threads.
  const platform::dispatch::Dispatcher& ioDispatcher() const { return ioDispatcher_; }
  /// The main queue (one serial thread).
  const platform::dispatch::Dispatcher& mainDispatcher() const { return mainDispatcher_; }

 private:
  platform::dispatch::Dispatcher ioDispatcher_;
  platform::dispatch::Dispatcher mainDispatcher_;
};

}  // namespace vornik::sdk::data

namespace vornik::sdk {

/// A new record holding the process-wide I/O dispatcher and main dispatcher (both started on
/// first use). Never fails; two calls give two records with the same dispatchers.
VORNIK_SDK_EXPORT std::shared_ptr<const data::VornikDispatchers> createVornikDispatchers();

}  // namespace vornik::sdk
