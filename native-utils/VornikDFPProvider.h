// VornikDFPProvider: device-fingerprint telemetry ids from one VornikDFP object, configured with
// the project's public token and the telemetry service's domain.
//
// Threads: configure runs on the calling thread; every member may be called from any thread. The
// selector form starts each call as an independent task on the I/O dispatcher and calls its
// completion from that task.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "vornik/native-utils/Export.h"

namespace vornik::dfp {
class VornikDFP;
}

namespace vornik::native {

class VORNIK_NATIVE_EXPORT VornikDFPProvider {
 public:
  /// The process-wide instance, created on first use (once, whichever threads ask) and never
  /// destroyed. Its creation schedules the telemetry library's process-wide web view.
  static VornikDFPProvider& shared();

  /// A provider with a VornikDFP of its own (which replaces the process-wide web view).
  VornikDFPProvider();
  virtual ~VornikDFPProvider();
  VornikDFPProvider(const VornikDFPProvider&) = delete;
  VornikDFPProvider& operator=(const VornikDFPProvider&) = delete;

  /// The telemetry object, made with the provider and never replaced.
  const std::shared_ptr<dfp::VornikDFP>& vornikDFP() const { return vornikDFP_; }

  /// Hands `publicToken` and `dfppaDomain` unchanged to the telemetry object: the domain serves
  /// as its submit URL (only the host part is used); nothing leaves the library's default. An
  /// empty token is a token. Synchronous.
  virtual void configure(const std::string& publicToken, const std::optional<std::string>& dfppaDomain);

  /// The answer of one telemetry run: the 36-character telemetry id or an error text (the
  /// start-failure text before any configure), never absent. No time limit of its own: the
  /// telemetry object answers every request exactly once. Raises only CancellationException when
  /// the calling task is cancelled (the run's later answer is then dropped).
  virtual asio::awaitable<std::string> getTelemetryId();

  /// getTelemetryId() as an independent task; `completion` receives its text exactly once, on a
  /// thread of the I/O dispatcher. An empty `completion` is not called. The provider must outlive
  /// the call (the shared instance always does).
  void getTelemetryIdWithCompletionHandler(std::function<void(std::string telemetryId)> completion);

 private:
  std::shared_ptr<dfp::VornikDFP> vornikDFP_;
};

}  // namespace vornik::native
