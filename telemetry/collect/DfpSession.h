// The state of one telemetry run.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "vornik/telemetry/collect/SignalRecord.h"
#include "vornik/telemetry/crypto/P256.h"

namespace vornik::dfp {

/// One run's session: who asks, where the envelope goes, the device keys, the shared secret with
/// the telemetry service, the record and where the answer goes. Key material is wiped when the
/// session dies. Used by one thread at a time.
struct DfpSession {
  DfpSession() = default;
  ~DfpSession();
  DfpSession(const DfpSession&) = delete;
  DfpSession& operator=(const DfpSession&) = delete;

  /// The public token.
  std::string token;
  /// The telemetry service's host (a port may follow), taken from the submit URL.
  std::string host;
  P256PublicKey devicePublicKey{};
  P256PrivateKey devicePrivateKey = P256PrivateKey(kP256ScalarSize);
  /// ECDH of the device private key with the telemetry service's public key.
  P256SharedSecret sharedSecret = P256SharedSecret(kP256ScalarSize);
  SignalRecord record;
  /// Receives the run's answer: a telemetry id or an error text.
  std::function<void(const std::string&)> resultCallback;
  /// The web view's user agent; empty until the web-engine signals are read.
  std::string userAgent;

  /// When the web engine's part of the run (page load and scripts) must be over.
  std::chrono::steady_clock::time_point webEngineDeadline = std::chrono::steady_clock::time_point::max();
  /// Stops the timer that ends the run at webEngineDeadline; empty while none runs.
  std::function<void()> cancelDeadline;
  /// Set when the run's envelope is taken: a later script answer or deadline does nothing, so a
  /// run sends one envelope and answers once.
  bool finished = false;
};

}  // namespace vornik::dfp
