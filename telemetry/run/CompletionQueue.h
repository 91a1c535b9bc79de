// The process-wide queue of blocks waiting for a telemetry id, oldest first.
#pragma once

#include <cstddef>
#include <string>

#include "vornik/telemetry/run/VornikDFP.h"

namespace vornik::dfp {

/// Appends `block` at the tail of the queue. Any thread.
void enqueueCompletion(TelemetryIDBlock block);

/// Takes the oldest waiting block out of the queue and calls it with `result` after releasing the
/// queue's mutex, so that the block may ask for another id. Nothing when no block waits. An
/// exception the block raises is reported and dropped. Any thread.
void deliverResult(const std::string& result);

/// How many blocks wait (tests).
std::size_t waitingCompletionCount();

}  // namespace vornik::dfp
