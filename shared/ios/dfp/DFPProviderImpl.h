// The platform's DFP provider: telemetry ids from the process-wide VornikDFPProvider.
#pragma once

#include <chrono>
#include <string>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/dfp/DFPProviders.h"
#include "vornik/shared/ios/dfp/ProviderSettings.h"

namespace vornik::native {
class VornikDFPProvider;
}

namespace vornik::sdk::dfp {

/// The telemetry id when the DFP provider answers nothing (the form of a telemetry id).
inline constexpr const char kMissingTelemetryId[] = "1c242b80-c423-6ea8-d1dd-973314de13ca";

/// Wraps the native DFP provider. Building a wrapper configures the process-wide provider, so the
/// most recently built wrapper's token and domain serve every later telemetry id of the process,
/// whichever wrapper asks. Holds no state of its own; thread-safe.
///
/// A wait for the native provider ends after the wait limit as a missing answer does: a telemetry
/// run that never ends must not hold a protected request for ever. A late answer is ignored.
class VORNIK_SDK_EXPORT DFPProviderImpl final : public DFPProvider {
 public:
  /// Configures VornikDFPProvider::shared() with `publicToken` and `dfppaDomain` (the telemetry
  /// service's host; only its host part is used), at once on the calling thread. Raises
  /// InvalidArgumentException when `waitLimit` is not positive.
  DFPProviderImpl(const std::string& publicToken, const std::string& dfppaDomain,
                  std::chrono::milliseconds waitLimit = kDefaultProviderWaitLimit);
  /// The same on `provider`, which must outlive the wrapper and every call it started.
  DFPProviderImpl(native::VornikDFPProvider& provider, const std::string& publicToken, const std::string& dfppaDomain,
                  std::chrono::milliseconds waitLimit);

  /// Asks the native provider on the main dispatcher and hands its answer on unchanged (a telemetry
  /// id, an error text, also ""); "1c242b80-c423-6ea8-d1dd-973314de13ca" when it answers nothing
  /// within the wait limit. Resumes the caller on its own executor. Raises only
  /// CancellationException.
  asio::awaitable<std::string> getTelemetryId() override;

  std::chrono::milliseconds waitLimit() const { return waitLimit_; }

 private:
  native::VornikDFPProvider& provider_;
  std::chrono::milliseconds waitLimit_;
};

}  // namespace vornik::sdk::dfp
