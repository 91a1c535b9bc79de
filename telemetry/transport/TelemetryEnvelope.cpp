#include "vornik/telemetry/transport/TelemetryEnvelope.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <future>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "vornik/platform/net/HttpEngine.h"
#include "vornik/telemetry/DfpSettings.h"
#include "vornik/telemetry/collect/DfpSession.h"
#include "vornik/telemetry/crypto/AesCbc.h"
#include "vornik/telemetry/crypto/Base64.h"
#include "vornik/telemetry/crypto/ConstantTexts.h"
#include "vornik/telemetry/crypto/Md5.h"
#include "vornik/telemetry/crypto/StringCipher.h"

namespace vornik::dfp {

namespace {

namespace net = platform::net;

constexpr std::size_t kHeaderSize = 4 + 64;  // integrity word and signature
constexpr std::size_t kTelemetryIdLength = 36;
constexpr char kReportTemplate[] =
    "{ \"error_type\": \"exception\", \"platform\": \"IOS\", \"ua\": \"%s\", \"publicToken\": \"%s\", \"exdata\": \"%s\", "
    "\"exvers\": \"1.0.0\" }";

void wipe(void* bytes, std::size_t count) {
  if (count > 0) OPENSSL_cleanse(bytes, count);
}

// A process-wide clock in whole seconds that does not jump with the wall clock.
std::chrono::seconds wholeSeconds() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// POSTs `body` to the path on the host and blocks until the engine has handed the outcome to
// `handle`, which runs on the engine's thread and answers what the caller gets back.
template <typename Handle>
auto post(const std::string& host, std::string_view path, std::string_view body, std::chrono::milliseconds timeout,
          Handle handle) -> decltype(handle(std::exception_ptr(), net::HttpResponse())) {
  using Outcome = decltype(handle(std::exception_ptr(), net::HttpResponse()));
  net::HttpRequest request("POST", "https://" + host + std::string(path),
                           net::HttpHeaders{{"Host", host},
                                            {"Content-Type", "application/x-www-form-urlencoded"},
                                            {"Content-Length", std::to_string(body.size())}});
  request.setBodyText(body);
  request.timeouts = net::HttpTimeouts(timeout, std::nullopt, std::nullopt);
  auto promise = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> outcome = promise->get_future();
  try {
    net::HttpEngine::shared().start(std::move(request), [promise, handle](std::exception_ptr error, net::HttpResponse response) {
      promise->set_value(handle(std::move(error), std::move(response)));
    });
  } catch (const std::exception&) {
    // A host that makes no valid URL: the request never starts.
    return handle(std::make_exception_ptr(std::runtime_error("request not sent")), net::HttpResponse());
  }
  return outcome.get();
}

bool isAscii(const std::vector<std::uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte < 0x80; });
}

}  // namespace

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

std::vector<std::uint8_t> buildEnvelope(DfpSession* session) {
  if (session == nullptr) return {};
  SignalRecord& record = session->record;
  const std::uint8_t endMarker[4] = {kRecordEndTag, 0, 0, 0};
  appendEnciphered(&record, endMarker, sizeof endMarker);

  const std::size_t length = kHeaderSize + record.bytes.size();
  const auto padding = static_cast<std::uint8_t>(16 - length % 16);
  std::vector<std::uint8_t> plaintext(length + padding, padding);
  for (std::size_t k = 0; k < 4; ++k) plaintext[k] = static_cast<std::uint8_t>(settings::kIntegrityWord >> (8 * k));
  std::copy(record.bytes.begin(), record.bytes.end(), plaintext.begin() + kHeaderSize);
  wipe(record.bytes.data(), record.bytes.size());
  record.bytes.clear();

  Md5Digest digest{};
  md5Digest(plaintext.data() + kHeaderSize, plaintext.size() - kHeaderSize, digest);
  P256Signature signature{};
  const bool signedOk = signDigest(session->devicePrivateKey, digest.data(), digest.size(), signature);
  std::copy(signature.begin(), signature.end(), plaintext.begin() + 4);
  wipe(signature.data(), signature.size());

  // The IV: the MD5 digest of the private key of a fresh, otherwise unused key pair.
  P256PublicKey ivPublic{};
  P256PrivateKey ivPrivate{};
  const bool ivOk = signedOk && makeKeyPair(ivPublic, ivPrivate);
  Md5Digest iv{};
  md5Digest(ivPrivate.data(), ivPrivate.size(), iv);
  wipe(ivPrivate.data(), ivPrivate.size());
  if (!signedOk || !ivOk) {
    wipe(plaintext.data(), plaintext.size());
    return {};
  }

  AesContext context;
  aesInitContext(context, session->sharedSecret.data(), iv.data());
  aesCbcEncrypt(context, plaintext.data(), plaintext.size());

  std::vector<std::uint8_t> envelope;
  envelope.reserve(64 + 16 + plaintext.size());
  envelope.insert(envelope.end(), session->devicePublicKey.begin(), session->devicePublicKey.end());
  envelope.insert(envelope.end(), iv.begin(), iv.end());
  envelope.insert(envelope.end(), plaintext.begin(), plaintext.end());
  wipe(plaintext.data(), plaintext.size());
  return envelope;
}

std::string finishRun(DfpSession* session, std::chrono::milliseconds timeout) {
  if (session == nullptr) return errorText(ErrorText::startFailure);
  std::vector<std::uint8_t> envelope = buildEnvelope(session);
  std::string body = base64Encode(envelope.data(), envelope.size());
  wipe(envelope.data(), envelope.size());

  std::string result;
  const std::chrono::seconds started = wholeSeconds();
  // Without an envelope (the random device failed) nothing can be submitted: a fast failure.
  if (!envelope.empty()) submitEnvelope(session, body.c_str(), &result, timeout);
  if (result.empty()) {
    const std::chrono::seconds elapsed = wholeSeconds() - started;
    result = errorText(elapsed < std::chrono::seconds(2) ? ErrorText::fastFailure : ErrorText::slowFailure);
    reportError(session, kNoReplyErrorCode, timeout);
  }
  wipe(body.data(), body.size());
  return result;
}

bool submitEnvelope(DfpSession* session, const char* body, std::string* result, std::chrono::milliseconds timeout) {
  if (session == nullptr || body == nullptr || result == nullptr) return false;
  result->clear();
  *result = post(session->host, "/submit", body, timeout, [](std::exception_ptr error, net::HttpResponse response) {
    if (error || response.status != 200) return std::string();
    if (response.body.size() == kTelemetryIdLength && isAscii(response.body)) return std::string(response.bodyText());
    return errorText(ErrorText::badReply);
  });
  return true;
}

bool reportError(DfpSession* session, const char* code, std::chrono::milliseconds timeout) {
  if (session == nullptr || code == nullptr) return false;
  char report[1024];  // the report is cut to 1023 characters
  const int written = std::snprintf(report, sizeof report, kReportTemplate, session->userAgent.c_str(),
                                    session->token.c_str(), code);
  const std::size_t length = written < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(written), sizeof report - 1);
  std::string body = base64Encode(report, length);
  post(session->host, "/errors", body, timeout, [](std::exception_ptr, net::HttpResponse) { return 0; });
  return true;
}

}  // namespace vornik::dfp
