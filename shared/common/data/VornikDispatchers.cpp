/*
 * Pairs the process-wide I/O and main dispatchers in a record with no setters.
 */
#include "vornik/shared/common/data/VornikDispatchers.h"

#include <utility>

namespace vornik::sdk::data {

VornikDispatchers::VornikDispatchers(platform::dispatch::Dispatcher ioDispatcher,
                                     platform::dispatch::Dispatcher mainDispatcher)
    : ioDispatcher_(std::move(ioDispatcher)), mainDispatcher_(std::move(mainDispatcher)) {}

}  // namespace vornik::sdk::data

namespace vornik::sdk {

// Allocates a new record on each call. The dispatchers themselves come from the platform layer, so
// every record holds the same two.
std::shared_ptr<const data::VornikDispatchers> createVornikDispatchers() {
  return std::make_shared<const data::VornikDispatchers>(platform::dispatch::ioDispatcher(),
                                                         platform::dispatch::mainDispatcher());
}

}  // namespace vornik::sdk
