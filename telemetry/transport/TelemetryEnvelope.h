// The end of a telemetry run: the signed and encrypted envelope, its submission to the telemetry
// service, and the error report sent when no telemetry id comes back.
//
// Envelope: device public key (64 bytes), IV (16), then AES-256-CBC under the run's shared secret
// of: integrity word (4 bytes, little-endian), ECDSA signature (64) over the MD5 digest of what
// follows it, the enciphered record with its end marker, and 1..16 padding bytes of the padding's
// length. Both requests are POSTs to "https://<host><path>" through the platform HTTP engine (its
// trust settings apply) with "Host", "Content-Type: application/x-www-form-urlencoded" and
// "Content-Length", and a 10-second time limit. The calling thread blocks until the answer or the
// time limit; the answer is handled on the engine's thread. Never call these on the engine's thread.
#pragma once

#include <chrono>
#include <cstdint>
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
/// envelope. The record is wiped and emptied. Empty for a null session, or when signing or drawing
/// the IV fails (random device failure).
std::vector<std::uint8_t> buildEnvelope(DfpSession* session);

/// Builds the envelope, submits it once and answers the telemetry id or an error text. When no id
/// came back (no answer, transport failure, time limit, status other than 200, or no envelope) it
/// answers the fast- or slow-failure text by the whole seconds the attempt took and sends one error
/// report. A null session answers the start-failure text and sends nothing. `timeout` replaces the
/// 10-second time limit of both requests (tests only).
std::string finishRun(DfpSession* session, std::chrono::milliseconds timeout = kRequestTimeout);

/// POSTs the Base64 envelope `body` to "/submit" on the session's host and waits. `*result` is
/// set empty, then to the 36-character id of a 200 answer, or to the bad-reply text for a 200
/// answer of any other body; it stays empty otherwise. False, doing nothing, when an argument is null.
bool submitEnvelope(DfpSession* session, const char* body, std::string* result,
                                      std::chrono::milliseconds timeout = kRequestTimeout);

/// POSTs the Base64 of the JSON error report for `code` (with the session's user agent and public
/// token, inserted as they are, the whole cut to 1023 characters) to "/errors" on the session's
/// host and waits; the answer is ignored. False, doing nothing, when an argument is null.
bool reportError(DfpSession* session, const char* code,
                                   std::chrono::milliseconds timeout = kRequestTimeout);

}  // namespace vornik::dfp
