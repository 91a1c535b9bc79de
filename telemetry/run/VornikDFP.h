// The telemetry library's entry point: configure it with the project's public token, then ask it
// for telemetry ids.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vornik/telemetry/Export.h"

namespace vornik::dfp {

class VornikDFPPrivate;

/// Every error text answered in place of a telemetry id begins with this prefix.
inline constexpr char kTelemetryErrorPrefix[] = "TELEMETRY_ERROR_";

/// Receives one text: the 36-character telemetry id, or a 36-character error text.
using TelemetryIDBlock = std::function<void(const std::string&)>;

/// The longest a getTelemetryID: caller waits for its answer: the web engine gets 8 s from the
/// call (page load and scripts), then the submission and the error report get 10 s each. Work that
/// holds the main dispatcher's thread longer (the host's own, or a keychain that stays busy while
/// a run reads the device key) delays the answer by as long.
inline constexpr std::chrono::seconds kTelemetryIDTimeLimit{29};

/// Asks the telemetry service for telemetry ids. Each getTelemetryID: starts one telemetry run,
/// which collects the device's signals and the web engine's on the main dispatcher
/// (platform/dispatch/Dispatcher.h), submits them, and hands the answer to the oldest block still
/// waiting. Blocks are answered in the order they were queued, whichever instance queued them,
/// and each with the answer of the run started for it: a run that finishes early waits for the
/// runs started before it, which all end within kTelemetryIDTimeLimit.
///
/// Hold instances in a std::shared_ptr; they compare by identity. The process keeps one web view,
/// made on the main dispatcher by every construction (the newest replaces the one before, and
/// every instance's runs use it), one queue of waiting blocks, and one device key, masked, in the
/// keychain (platform/security/Keychain.h; service "VornikDFP", account "_cache"). A key that an
/// earlier version kept in the standard user defaults under "_cache" is moved there, and removed
/// from the defaults once the keychain holds it. All members may be called from any thread.
class VORNIK_DFP_EXPORT VornikDFP {
 public:
  /// Makes the instance and schedules, without waiting, a new process-wide web view on the main
  /// dispatcher with the page "<html></html>". Runs started before it exists (and all runs when the
  /// web engine has no web view, as without a display) finish without the web-engine signals.
  VornikDFP();
  /// Runs under way and blocks still waiting are not affected.
  ~VornikDFP();
  VornikDFP(const VornikDFP&) = delete;
  VornikDFP& operator=(const VornikDFP&) = delete;

  /// Sets PublicToken to `publicToken` and SubmitURL to `submitURL` (nothing clears it).
  void configureWithPublicToken(std::optional<std::string> publicToken, std::optional<std::string> submitURL);

  /// Starts one run and returns without waiting. `completion` is called exactly once: at once on
  /// the calling thread with the start-failure text when PublicToken is absent (no run starts);
  /// otherwise on the main dispatcher's thread with its run's answer (a telemetry id or an error
  /// text), within kTelemetryIDTimeLimit of this call. A web engine that does not answer in time
  /// leaves out its missing signals; the run still submits its envelope. A completion may call
  /// getTelemetryID: again. An exception that `completion` raises is reported (platform/dispatch)
  /// and dropped. An empty `completion` still takes its place in the queue; its answer is dropped.
  /// Raises std::bad_alloc when memory runs out before the run started; `completion` has then
  /// been called with the start-failure text. A run still open when dispatch::shutdown() stopped
  /// the libraries' threads answers the start-failure text then, on the thread that stopped them;
  /// a call after that answers it at once on the calling thread, as does a call in a forked child
  /// (platform/dispatch/ThreadOwner.h), where every other member raises IllegalStateException.
  void getTelemetryID(TelemetryIDBlock completion);

  /// The public token sent with every run; a run needs it (an empty text is a token too).
  std::optional<std::string> PublicToken() const;
  void setPublicToken(std::optional<std::string> publicToken);

  /// Where envelopes go: only its host part (and port) is used, and envelopes always go to
  /// "https://<host>/submit". Nothing: the library's default submit URL.
  std::optional<std::string> SubmitURL() const;
  void setSubmitURL(std::optional<std::string> submitURL);

  /// A block the host may store here; the library keeps it and never calls it.
  TelemetryIDBlock TelemetryIDCompleteCallback() const;
  void setTelemetryIDCompleteCallback(TelemetryIDBlock callback);

 private:
  std::unique_ptr<VornikDFPPrivate> vornikDFPPrivate_;
  // The properties: read by getTelemetryID on any thread, so they are guarded.
  mutable std::mutex mutex_;
  std::optional<std::string> publicToken_;
  std::optional<std::string> submitURL_;
  TelemetryIDBlock telemetryIDCompleteCallback_;
};

}  // namespace vornik::dfp
