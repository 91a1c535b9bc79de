// The process-wide queue of blocks waiting for a telemetry id, oldest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vornik/telemetry/run/VornikDFP.h"

namespace vornik::dfp {

/// Appends `block` at the tail of the queue and answers its ticket, which the run started for it
/// hands to deliverResult. Any thread.
std::uint64_t enqueueCompletion(TelemetryIDBlock block);

/// Gives `result` to the block of `ticket`, then calls, oldest first, every block at the head of
/// the queue that has its result, after releasing the queue's mutex (a block may ask for another
/// id). Blocks are thus called in queue order, each with the result of its own run, however the
/// runs' answers arrive. A ticket that no waiting block has, or whose block already has a result,
/// is dropped. An exception a block raises is reported and dropped. Any thread; while one thread
/// calls blocks, results that others deliver are called by that thread.
void deliverResult(std::uint64_t ticket, std::string result);

/// How many blocks wait (tests).
std::size_t waitingCompletionCount();

}  // namespace vornik::dfp
