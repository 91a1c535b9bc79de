// The end of a telemetry run: the signed and encrypted envelope, its submission to the telemetry
// service, and the error report sent when no telemetry id comes back.
//
// Envelope: device public key (64 bytes), IV (16), then AES-256-CBC under the run's shared secret
// of: integrity word (4 bytes, little-endian), ECDSA signature (64) over the MD5 digest of what
// follows it, the enciphered record with its end marker, and 1..16 padding bytes of the padding's
// length. Both requests are POSTs to "https://<host><path>" through the platform HTTP engine (its
// trust settings apply) with "Host", "Content-Type: application/x-www-form-urlencoded" and
// "Content-Length", and a 10-second time limit. The requests are awaited on the I/O dispatcher:
// no thread waits for the service.
#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vornik::dfp {

struct DfpSession;

/// Time limit of each request to the telemetry service.
inline constexpr std::chrono::milliseconds kRequestTimeout{10000};
/// The error code of the error report sent when a submission brought no telemetry id.
inline constexpr char kNoReplyErrorCode[] = "TELEMETRY_ERROR_SCRIPT_NO_REPLY";

/// The 36-character texts answered in place of a telemetry id.
enum class ErrorText {
  /// The run could not start or has no session.
  startFailure,
  /// The service answered 200 with a body that is not 36 ASCII characters.
  badReply,
  /// No telemetry id, and the submission ended within 2 seconds.
  fastFailure,
  /// No telemetry id, and the submission took 2 seconds or more.
  slowFailure,
};
/// The error text, deciphered now (empty only when memory runs out). Any thread.
std::string errorText(ErrorText which);

/// Closes the session's record with the end marker, signs and encrypts it, and answers the
/// envelope. The record is wiped and emptied. Empty for a null session, or when signing, drawing
/// the IV (random device failure), hashing or encrypting (an OpenSSL failure, reported) fails.
std::vector<std::uint8_t> buildEnvelope(DfpSession* session);

/// What a run's requests need, copied out of its session so that they can be sent from any
/// thread while the session stays with its own. Move-only; the body is wiped when it goes.
struct RunSubmission {
  RunSubmission() = default;
  RunSubmission(RunSubmission&& other) noexcept = default;
  RunSubmission& operator=(RunSubmission&& other) noexcept;
  RunSubmission(const RunSubmission&) = delete;
  RunSubmission& operator=(const RunSubmission&) = delete;
  ~RunSubmission();

  /// The telemetry service's host (a port may follow).
  std::string host;
  std::string token;
  /// The web view's user agent, for the error report.
  std::string userAgent;
  /// The Base64 text of the envelope; empty when none could be built.
  std::string body;
};

/// Builds the session's envelope (see buildEnvelope) and takes what its submission needs. Nothing
/// for a null session. On the session's thread.
std::optional<RunSubmission> prepareSubmission(DfpSession* session);

/// Submits the envelope once and answers the telemetry id or an error text. When no id came back
/// (no answer, transport failure, time limit, status other than 200, or no envelope) it answers
/// the fast- or slow-failure text by the whole seconds the attempt took, and sends one error report
/// first. `timeout` replaces the 10-second time limit of both requests (tests only). Raises only
/// CancellationException (when cancelled) and std::bad_alloc.
asio::awaitable<std::string> submitRun(RunSubmission submission, std::chrono::milliseconds timeout = kRequestTimeout);

/// Ends a run: takes the envelope from the session at once, on the calling thread (the session is
/// not used after this returns), then submits it on the I/O dispatcher (submitRun) and calls
/// `answer` exactly once with the telemetry id or an error text, on a thread of the I/O dispatcher.
/// A null session answers the start-failure text at once on the calling thread and sends nothing.
/// An empty `answer` drops the answer; an exception it raises goes to reportDroppedFailure.
void finishRun(DfpSession* session, std::function<void(std::string)> answer,
               std::chrono::milliseconds timeout = kRequestTimeout);

/// POSTs the Base64 envelope `body` to "/submit" on `host` and answers the 36-character id of a 200
/// answer, the bad-reply text for a 200 answer of any other body, or an empty text otherwise
/// (transport failure, time limit, other status, a host that makes no valid URL).
asio::awaitable<std::string> submitEnvelope(std::string host, std::string body,
                                            std::chrono::milliseconds timeout = kRequestTimeout);

/// POSTs the Base64 of the JSON error report for `code` (with the user agent and public token
/// inserted as they are, the whole cut to 1023 characters) to "/errors" on `host`; the outcome is
/// ignored.
asio::awaitable<void> reportError(std::string host, std::string token, std::string userAgent, std::string code,
                                  std::chrono::milliseconds timeout = kRequestTimeout);

}  // namespace vornik::dfp
