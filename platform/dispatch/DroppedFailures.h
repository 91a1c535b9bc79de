// The one place where failures that nobody can receive go: a failed task of a supervising scope,
// a completion handler or observer that threw, work posted to a dispatcher that threw.
#pragma once

#include <exception>
#include <functional>
#include <string_view>

#include "vornik/platform/Export.h"

namespace vornik::platform {

/// Receives a dropped failure: `where` names what failed ("a task of a task scope", ...), `error`
/// is the failure (never null). Called on the thread where the failure was dropped, possibly on
/// several threads at once; it must not block for long. An exception that it raises is swallowed.
using DroppedFailureSink = std::function<void(std::string_view where, const std::exception_ptr& error)>;

/// Hands a failure that nobody can receive to the current sink. Any thread; never throws, never
/// ends the process. A null `error` is ignored. In a forked child (ThreadOwner.h) the line that
/// the default sink would log is written straight to standard error instead, whatever the sink.
VORNIK_PLATFORM_EXPORT void reportDroppedFailure(std::string_view where, const std::exception_ptr& error) noexcept;

/// Replaces the sink for the whole process and answers the previous one; an empty sink restores
/// the default, which logs "<where> failed: <description>" at error level through the spdlog
/// logger "VornikPlatform" (on stderr unless the host registered a logger of that name first).
/// Any thread.
VORNIK_PLATFORM_EXPORT DroppedFailureSink setDroppedFailureSink(DroppedFailureSink sink);

}  // namespace vornik::platform
