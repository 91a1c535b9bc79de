#include "vornik/platform/dispatch/DroppedFailures.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "vornik/platform/foundation/ForkedChild.h"
#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform {
namespace {

constexpr const char* kLoggerName = "VornikPlatform";

std::shared_ptr<spdlog::logger> platformLogger() {
  if (auto existing = spdlog::get(kLoggerName)) return existing;
  auto created = std::make_shared<spdlog::logger>(kLoggerName, std::make_shared<spdlog::sinks::stderr_sink_mt>());
  try {
    spdlog::register_logger(created);
  } catch (const spdlog::spdlog_ex&) {
    // Registered meanwhile by another thread or the host: use theirs.
    if (auto existing = spdlog::get(kLoggerName)) return existing;
  }
  return created;
}

void logToSpdlog(std::string_view where, const std::exception_ptr& error) {
  // Leaked: a failure may be reported while static destructors run, before the threads stop.
  static const NoDestructor<std::shared_ptr<spdlog::logger>> logger(platformLogger());
  (*logger)->error("{} failed: {}", where, describeException(error));
}

// Leaked: failures may be reported while static destructors run.
struct SinkHolder {
  std::mutex mutex;
  std::shared_ptr<const DroppedFailureSink> sink;
};

SinkHolder& holder() {
  static NoDestructor<SinkHolder> instance;
  return *instance;
}

}  // namespace

void reportDroppedFailure(std::string_view where, const std::exception_ptr& error) noexcept {
  if (!error) return;
  try {
    if (detail::isForkedChild()) {
      // A parent's thread may have held the sink's, spdlog's or the host's locks at the fork.
      detail::writeLineToStandardError(std::string(where) + " failed: " + describeException(error));
      return;
    }
    std::shared_ptr<const DroppedFailureSink> sink;
    {
      std::lock_guard lock(holder().mutex);
      sink = holder().sink;
    }
    if (sink) {
      (*sink)(where, error);
    } else {
      logToSpdlog(where, error);
    }
  } catch (...) {
    // Nothing is left to tell.
  }
}

DroppedFailureSink setDroppedFailureSink(DroppedFailureSink sink) {
  auto next = sink ? std::make_shared<const DroppedFailureSink>(std::move(sink)) : nullptr;
  std::shared_ptr<const DroppedFailureSink> previous;
  {
    std::lock_guard lock(holder().mutex);
    previous = std::exchange(holder().sink, std::move(next));
  }
  return previous ? *previous : DroppedFailureSink();
}

}  // namespace vornik::platform
