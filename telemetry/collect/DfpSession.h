// The state of one telemetry run.
#pragma once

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
};

}  // namespace vornik::dfp
