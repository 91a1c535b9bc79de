/*
 * Turns a finished collection session into an encrypted envelope and submits it to the telemetry
 * service. buildEnvelope closes the session's record and prepends an integrity word and a
 * signature over the MD5 of the record. It then pads the plaintext and encrypts it with AES-CBC
 * under the session's shared secret, giving device public key, IV and ciphertext.
 * prepareSubmission copies host, token and user agent and base64-encodes the envelope. finishRun
 * runs submitRun on the I/O dispatcher, which posts to /submit; when no ID comes back it reports
 * to /errors and answers a fast or slow failure text.
 */
#include "vornik/telemetry/transport/TelemetryEnvelope.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/dispatch/DroppedFailures.h"
#include "vornik/platform/foundation/SecretBytes.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/telemetry/DfpSettings.h"
#include "vornik/telemetry/collect/DfpSession.h"
#include "vornik/telemetry/crypto/AesCbc.h"
#include "vornik/telemetry/crypto/Base64.h"
#include "vornik/telemetry/crypto/ConstantTexts.h"
#include "vornik/telemetry/crypto/CryptoFailure.h"
#include "vornik/telemetry/crypto/Md5.h"
#include "vornik/telemetry/crypto/StringCipher.h"

namespace vornik::dfp {

namespace {

namespace net = platform::net;

// Bytes 0–3 hold the integrity word and bytes 4–67 the signature; the record starts at byte 68.
constexpr std::size_t kHeaderSize = 4 + 64;  // integrity word and signature
constexpr std::size_t kTelemetryIdLength = 36;
// snprintf fills the three %s slots with user agent, token and error code, in that order.
constexpr char kReportTemplate[] =
    "{ \"error_type\": \"exception\", \"platform\": \"IOS\", \"ua\": \"%s\", \"publicToken\": \"%s\", \"exdata\": \"%s\", "
    "\"exvers\": \"1.0.0\" }";

// OPENSSL_cleanse zeroes memory in a way the compiler may not drop as a dead store; the zero check
// skips empty buffers.
void wipe(void* bytes, std::size_t count) {
  if (count > 0) OPENSSL_cleanse(bytes, count);
}

// A process-wide clock in whole seconds that does not jump with the wall clock.
std::chrono::seconds wholeSeconds() {
  // Uses steady_clock, so a wall-clock change during a submission cannot make the elapsed time
  // negative or huge.
  return std::chrono::floor<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// POSTs `body` to the path on the host and answers the response; nothing when no complete answer
// came (transport failure, time limit, or a host that makes no valid URL). A cancellation goes on.
asio::awaitable<std::optional<net::HttpResponse>> postToService(std::string host, std::string_view path,
                                                                std::string body, std::chrono::milliseconds timeout) {
  net::HttpRequest request("POST", "https://" + host + std::string(path),
                           net::HttpHeaders{{"Host", host},
                                            {"Content-Type", "application/x-www-form-urlencoded"},
                                            {"Content-Length", std::to_string(body.size())}});
  request.setBodyText(body);
  request.timeouts = net::HttpTimeouts(timeout, std::nullopt, std::nullopt);
  // The local body is wiped once it has been given to the request.
  wipe(body.data(), body.size());
  try {
    net::HttpResponse response = co_await net::HttpEngine::shared().send(std::move(request));
    co_return response;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A transport failure, the time limit, or a host that makes no valid URL (never sent).
    if (platform::isCancellation(std::current_exception())) throw;
  }
  // Reached after any caught non-cancellation exception, leaving the caller with no response.
  co_return std::nullopt;
}

// Rejects a reply containing any byte of 0x80 or above before it can be taken as an ID.
bool isAscii(const std::vector<std::uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte < 0x80; });
}

}  // namespace

// Starts from the start-failure text, so an unlisted enum value still selects a stored text; an
// empty string comes back when deciphering fails.
std::string errorText(ErrorText which) {
  const std::uint8_t* stored = texts::kStartFailureText;
  switch (which) {
    case ErrorText::startFailure: stored = texts::kStartFailureText; break;
    case ErrorText::badReply: stored = texts::kBadReplyText; break;
    case ErrorText::fastFailure: stored = texts::kFastFailureText; break;
    case ErrorText::slowFailure: stored = texts::kSlowFailureText; break;
  }
  const DecipheredText text(decipherString(stored));
  return text ? std::string(text.get()) : std::string();
}

// Appending the end marker changes the session's record, and the record's bytes are then wiped and
// cleared, so a session can be built into an envelope only once. Padding example: a 100-byte
// record gives length 68+100 = 168, and 168 % 16 = 8, so eight bytes of value 8 follow. A length
// already a multiple of 16 gets a full block of sixteen 16s.
std::vector<std::uint8_t> buildEnvelope(DfpSession* session) {
  if (session == nullptr) return {};
  SignalRecord& record = session->record;
  const std::uint8_t endMarker[4] = {kRecordEndTag, 0, 0, 0};
  appendEnciphered(&record, endMarker, sizeof endMarker);

  const std::size_t length = kHeaderSize + record.bytes.size();
  const auto padding = static_cast<std::uint8_t>(16 - length % 16);
  platform::SecretBytes plaintext(length + padding, padding);
  // Stored least significant byte first.
  for (std::size_t k = 0; k < 4; ++k) plaintext[k] = static_cast<std::uint8_t>(settings::kIntegrityWord >> (8 * k));
  std::copy(record.bytes.begin(), record.bytes.end(), plaintext.begin() + kHeaderSize);
  wipe(record.bytes.data(), record.bytes.size());
  record.bytes.clear();

  Md5Digest iv{};
  try {
    Md5Digest digest{};
    // The digest covers the record and padding but not the header, so the signature never covers
    // itself or the integrity word.
    md5Digest(plaintext.data() + kHeaderSize, plaintext.size() - kHeaderSize, digest);
    P256Signature signature{};
    const bool signedOk = signDigest(session->devicePrivateKey, digest.data(), digest.size(), signature);
    std::copy(signature.begin(), signature.end(), plaintext.begin() + 4);
    wipe(signature.data(), signature.size());

    // The IV: the MD5 digest of the private key of a fresh, otherwise unused key pair.
    P256PublicKey ivPublic{};
    P256PrivateKey ivPrivate;
    // A signing or key-pair failure, or a shared secret that is not one P-256 scalar long, yields
    // an empty envelope; submitRun later answers that as a fast failure.
    if (!signedOk || !makeKeyPair(ivPublic, ivPrivate) || session->sharedSecret.size() != kP256ScalarSize) return {};
    md5Digest(ivPrivate.data(), ivPrivate.size(), iv);
    AesContext context;
    aesInitContext(context, session->sharedSecret.data(), iv.data());
    // Encrypts in place; the padding above makes the length a multiple of 16.
    aesCbcEncrypt(context, plaintext.data(), plaintext.size());
  } catch (const CryptoFailure&) {
    platform::reportDroppedFailure("building a telemetry envelope", std::current_exception());
    return {};
  }

  std::vector<std::uint8_t> envelope;
  // Reserves room for a 64-byte public key, a 16-byte IV and the ciphertext.
  envelope.reserve(64 + 16 + plaintext.size());
  envelope.insert(envelope.end(), session->devicePublicKey.begin(), session->devicePublicKey.end());
  envelope.insert(envelope.end(), iv.begin(), iv.end());
  envelope.insert(envelope.end(), plaintext.begin(), plaintext.end());
  return envelope;
}

// Wipes this submission's own body before taking the other one's; the self-check keeps a self-move
// from wiping the body it would keep.
RunSubmission& RunSubmission::operator=(RunSubmission&& other) noexcept {
  if (this != &other) {
    wipe(body.data(), body.size());
    host = std::move(other.host);
    token = std::move(other.token);
    userAgent = std::move(other.userAgent);
    body = std::move(other.body);
  }
  return *this;
}

RunSubmission::~RunSubmission() { wipe(body.data(), body.size()); }

// Returns nullopt only for a null session; a failed envelope still gives a submission, with an
// empty body.
std::optional<RunSubmission> prepareSubmission(DfpSession* session) {
  if (session == nullptr) return std::nullopt;
  RunSubmission submission;
  submission.host = session->host;
  submission.token = session->token;
  submission.userAgent = session->userAgent;
  std::vector<std::uint8_t> envelope = buildEnvelope(session);
  if (!envelope.empty()) submission.body = base64Encode(envelope.data(), envelope.size());
  wipe(envelope.data(), envelope.size());
  return submission;
}

// Both times are floored to whole seconds. Started at 10.9 s and failing at 12.1 s gives 12 − 10 =
// 2, a slow failure after only 1.2 s; started at 10.0 s and failing at 11.9 s gives 1, a fast
// failure.
asio::awaitable<std::string> submitRun(RunSubmission submission, std::chrono::milliseconds timeout) {
  std::string result;
  const std::chrono::seconds started = wholeSeconds();
  // Without an envelope (the random device failed) nothing can be submitted: a fast failure.
  if (!submission.body.empty()) {
    result = co_await submitEnvelope(submission.host, std::move(submission.body), timeout);
  }
  if (result.empty()) {
    const std::chrono::seconds elapsed = wholeSeconds() - started;
    result = errorText(elapsed < std::chrono::seconds(2) ? ErrorText::fastFailure : ErrorText::slowFailure);
    // The report uses the same timeout and its outcome is ignored; the failure text is answered
    // only after the report finishes or times out.
    co_await reportError(submission.host, submission.token, submission.userAgent, kNoReplyErrorCode, timeout);
  }
  co_return result;
}

// The answer goes through deliver, which ignores an empty function and reports anything it throws
// instead of letting it escape. Without a submission, the start failure is answered on the
// caller's thread before finishRun returns. Otherwise the answer comes from submitRun's completion
// on the I/O dispatcher.
void finishRun(DfpSession* session, std::function<void(std::string)> answer, std::chrono::milliseconds timeout) {
  const auto deliver = [](const std::function<void(std::string)>& to, std::string text) {
    if (!to) return;
    try {
      to(std::move(text));
    } catch (...) {
      platform::reportDroppedFailure("the answer of a telemetry run", std::current_exception());
    }
  };
  std::optional<RunSubmission> submission = prepareSubmission(session);
  if (!submission) {
    deliver(answer, errorText(ErrorText::startFailure));
    return;
  }
  platform::async::runWithCompletion<std::string>(
      platform::dispatch::ioDispatcher(), submitRun(std::move(*submission), timeout),
      [answer = std::move(answer), deliver](std::optional<std::string> text, std::exception_ptr error) {
        // An exception out of submitRun is reported and answered as a fast failure; without one,
        // text holds submitRun's result.
        if (error) {
          platform::reportDroppedFailure("submitting a telemetry envelope", error);
          text = errorText(ErrorText::fastFailure);
        }
        deliver(answer, std::move(*text));
      });
}

asio::awaitable<std::string> submitEnvelope(std::string host, std::string body, std::chrono::milliseconds timeout) {
  const std::optional<net::HttpResponse> response =
      co_await postToService(std::move(host), "/submit", std::move(body), timeout);
  // An empty string means no ID, which submitRun turns into a failure text plus an error report. A
  // 200 reply that is not 36 ASCII bytes instead answers the bad-reply text with no report.
  if (!response || response->status != 200) co_return std::string();
  if (response->body.size() == kTelemetryIdLength && isAscii(response->body)) co_return std::string(response->bodyText());
  co_return errorText(ErrorText::badReply);
}

asio::awaitable<void> reportError(std::string host, std::string token, std::string userAgent, std::string code,
                                  std::chrono::milliseconds timeout) {
  // snprintf returns the length it would have written, so a 2000-character report gives written =
  // 2000, clamped to 1023; a negative result sends an empty report.
  char report[1024];  // the report is cut to 1023 characters
  const int written = std::snprintf(report, sizeof report, kReportTemplate, userAgent.c_str(), token.c_str(), code.c_str());
  const std::size_t length = written < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(written), sizeof report - 1);
  std::string body = base64Encode(report, length);
  // The response is ignored; a failed report changes nothing for the caller.
  co_await postToService(std::move(host), "/errors", std::move(body), timeout);
}

}  // namespace vornik::dfp
