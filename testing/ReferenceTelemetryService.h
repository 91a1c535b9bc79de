// The reference telemetry service: what the telemetry library's envelopes and error reports are
// sent to in tests and in the sandbox, served over HTTPS on loopback with the test CA.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vornik/testing/FakeAuthApi.h"
#include "vornik/testing/TestCertificateAuthority.h"

namespace vornik::testing {

/// One field of a signal record, as the service read it.
struct TelemetryField {
  /// 0xC0: the value as sent; 0xC1: the value is the MD5 digest of the collected text.
  std::uint8_t tag = 0;
  std::string name;
  std::vector<std::uint8_t> value;

  std::string valueText() const { return {value.begin(), value.end()}; }
};

/// An envelope that passed every check of the service.
struct OpenedEnvelope {
  std::array<std::uint8_t, 64> devicePublicKey{};
  std::array<std::uint8_t, 16> iv{};
  /// The decrypted part: integrity word, signature, enciphered record, padding.
  std::vector<std::uint8_t> plaintext;
  /// Length of the enciphered record, end marker included.
  std::size_t recordLength = 0;
  std::uint8_t padding = 0;
  /// The record's fields in order.
  std::vector<TelemetryField> fields;
};

/// The fields of a record whose keystream is already taken off: walked by their lengths up to the
/// end marker, which must end the record. Nothing, with the reason in `error`, for anything else.
std::optional<std::vector<TelemetryField>> readTelemetryRecord(const std::vector<std::uint8_t>& record,
                                                               std::string* error = nullptr);

/// Reads envelope bytes as the service does with its own private key: ECDH with the device key of
/// the first 64 bytes, AES-256-CBC decryption, integrity word, padding, the ECDSA signature over the
/// MD5 of record and padding, then the record under its keystream. Nothing, with the reason in
/// `error`, when any check fails. Any thread.
std::optional<OpenedEnvelope> openTelemetryEnvelope(const std::vector<std::uint8_t>& envelope,
                                                    std::string* error = nullptr);

/// An HTTPS server on 127.0.0.1 that answers "/submit" and "/errors" as the telemetry service.
///
/// "/submit" takes the Base64 text of an envelope; an envelope that opens gets 200 and a fresh
/// 36-character telemetry id, anything else 400 with the reason. "/errors" takes the Base64 text
/// of a JSON error report and answers 200. Both require "Content-Type:
/// application/x-www-form-urlencoded". Every request is recorded. Members may be called from any thread.
class ReferenceTelemetryService {
 public:
  /// How "/submit" answers.
  enum class Behaviour {
    /// As described above.
    accept,
    /// 500 at once.
    fail500,
    /// 200 with a 35-byte body.
    shortReply,
    /// 200 with a 37-byte body.
    longReply,
    /// Nothing, until the server stops (longer than any client waits).
    silent,
  };

  struct Submission {
    RecordedRequest request;
    std::optional<OpenedEnvelope> envelope;
    /// Why the envelope did not open.
    std::string error;
    /// The id answered, if any.
    std::string telemetryId;
  };

  struct ErrorReport {
    RecordedRequest request;
    /// The decoded report text (empty when the body is not Base64).
    std::string text;
    /// The report as JSON, when it is valid JSON.
    std::optional<nlohmann::json> json;
  };

  /// Serves with `authority`'s server identity on a free port. Raises std::runtime_error when the
  /// private key cannot be read or does not match the library's service public key setting.
  explicit ReferenceTelemetryService(const TestCertificateAuthority& authority = TestCertificateAuthority::shared());
  explicit ReferenceTelemetryService(FakeAuthApi::Options options);
  ~ReferenceTelemetryService();
  ReferenceTelemetryService(const ReferenceTelemetryService&) = delete;
  ReferenceTelemetryService& operator=(const ReferenceTelemetryService&) = delete;

  /// The service's public key, X then Y.
  static const std::array<std::uint8_t, 64>& publicKey();

  /// "127.0.0.1:<port>".
  std::string host() const;
  /// "https://127.0.0.1:<port>/submit".
  std::string submitUrl() const;

  void setBehaviour(Behaviour behaviour);
  std::vector<Submission> submissions() const;
  std::vector<ErrorReport> errorReports() const;
  /// Blocks until at least `count` requests (submissions and error reports together) have arrived,
  /// recorded before their answer; false after `timeout` without them.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  /// Stops the server, cutting short a silent answer. Idempotent.
  void stop();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vornik::testing
