/*
 * Plays a telemetry service for tests: a FakeAuthApi server answers POST /submit and POST /errors,
 * and every request is recorded in a mutex-guarded State that tests read back as copies. A
 * submission body is Base64 of an envelope. The envelope is opened by ECDH between the service key
 * and the device key it carries, then decrypted with AES-256-CBC. The decrypted bytes have their
 * integrity word, padding and ECDSA signature over an MD5 digest checked. Finally the record is
 * unmasked with the keystream and parsed into tagged fields. setBehaviour picks how /submit
 * replies, and the responders hold the state weakly so that a late request cannot outlive it.
 */
#include "vornik/testing/ReferenceTelemetryService.h"

#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "vornik/platform/crypto/OpenSsl.h"
#include "vornik/platform/foundation/COwned.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/UUID.h"
#include "vornik/telemetry/DfpSettings.h"

namespace vornik::testing {

namespace {

using platform::crypto::internal::CipherContext;
using platform::crypto::internal::PKey;
using PKeyContext = platform::COwned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;

// The envelope begins with the device key as X then Y (64 bytes) and the IV (16 bytes), so the
// ciphertext starts at offset 80.
constexpr std::size_t kPrefix = 64 + 16;  // device public key and IV
// Decrypted text begins with a little-endian integrity word and a raw r-then-s signature, so the
// record starts at offset 68.
constexpr std::size_t kHeader = 4 + 64;   // integrity word and signature

// The service's private key, read once from the test material.
EVP_PKEY* serviceKey() {
  // The static is initialised once under the language's thread-safe rule; if the lambda throws,
  // the next call tries again. The key is never freed.
  static EVP_PKEY* key = [] {
    FILE* file = std::fopen(VORNIK_TELEMETRY_SERVICE_KEY_FILE, "r");
    if (file == nullptr) throw std::runtime_error("cannot read " VORNIK_TELEMETRY_SERVICE_KEY_FILE);
    // The file is closed before the result is checked, so a failed read leaves no handle open.
    EVP_PKEY* read = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (read == nullptr) throw std::runtime_error("no private key in " VORNIK_TELEMETRY_SERVICE_KEY_FILE);
    return read;
  }();
  return key;
}

// A P-256 public key from X then Y; nothing when the point is not on the curve.
PKey publicKeyFrom(const std::uint8_t* xy) {
  // Adds the 0x04 uncompressed-point prefix to form the 65-byte encoding given as the public key
  // parameter; xy must hold 64 bytes.
  std::uint8_t point[65] = {0x04};
  std::copy_n(xy, 64, point + 1);
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>("prime256v1"), 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point),
      OSSL_PARAM_construct_end(),
  };
  PKeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  if (!context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1) {
    return nullptr;
  }
  return PKey(key);
}

// ECDH between the service key and the device key. The first derive call only asks for the length,
// and the second fills the buffer. Only a 32-byte result is accepted, and callers use it directly
// as both the AES-256 key and the keystream key.
std::optional<std::vector<std::uint8_t>> sharedSecret(EVP_PKEY* own, EVP_PKEY* peer) {
  PKeyContext context(EVP_PKEY_CTX_new(own, nullptr));
  std::size_t length = 0;
  if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_derive_set_peer(context.get(), peer) != 1 ||
      EVP_PKEY_derive(context.get(), nullptr, &length) != 1) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> secret(length);
  if (EVP_PKEY_derive(context.get(), secret.data(), &length) != 1 || length != 32) return std::nullopt;
  return secret;
}

// Decrypts in place with padding off, because the caller checks the envelope's own padding. No
// final call is made, so success needs every input byte written; the caller has already made the
// length a multiple of 16.
bool decrypt(const std::vector<std::uint8_t>& key, const std::uint8_t* iv, std::vector<std::uint8_t>& buffer) {
  CipherContext context(EVP_CIPHER_CTX_new());
  int written = 0;
  return context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv) == 1 &&
         EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
         EVP_DecryptUpdate(context.get(), buffer.data(), &written, buffer.data(), static_cast<int>(buffer.size())) == 1 &&
         static_cast<std::size_t>(written) == buffer.size();
}

// rs is 64 bytes, with r and s each 32 bytes big-endian. It is re-encoded as DER because
// EVP_PKEY_verify takes a DER ECDSA signature.
bool verify(EVP_PKEY* key, const std::uint8_t* rs, const std::uint8_t* digest, std::size_t digestLength) {
  ECDSA_SIG* signature = ECDSA_SIG_new();
  if (signature == nullptr) return false;
  ECDSA_SIG_set0(signature, BN_bin2bn(rs, 32, nullptr), BN_bin2bn(rs + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int derLength = i2d_ECDSA_SIG(signature, &der);
  // ECDSA_SIG_set0 handed the two numbers to the signature, so freeing it frees them; only the DER
  // copy is needed from here on.
  ECDSA_SIG_free(signature);
  if (derLength <= 0) return false;
  // Without a message digest set, the input is taken as the digest itself.
  PKeyContext context(EVP_PKEY_CTX_new(key, nullptr));
  const bool ok = context && EVP_PKEY_verify_init(context.get()) == 1 &&
                  EVP_PKEY_verify(context.get(), der, static_cast<std::size_t>(derLength), digest, digestLength) == 1;
  // der came from i2d_ECDSA_SIG and is released on both the success and the failure path.
  OPENSSL_free(der);
  return ok;
}

// The record keystream, written here from its description so that the service checks the
// library's cipher instead of sharing it: the RC4 schedule and output step over a state table
// masked after the schedule.
void applyRecordKeystream(const std::vector<std::uint8_t>& key, std::uint8_t* bytes, std::size_t count) {
  std::array<std::uint8_t, 256> state{};
  for (int k = 0; k < 256; ++k) state[k] = static_cast<std::uint8_t>(k);
  for (int k = 0, j = 0; k < 256; ++k) {
    j = (j + state[k] + key[k % key.size()]) & 0xFF;
    std::swap(state[k], state[j]);
  }
  for (int k = 0; k < 256; ++k) state[k] ^= dfp::settings::kStateMask[k];
  int i = 0;
  int j = 0;
  // Each output byte is XORed in, so the same call both masks and unmasks. key must be non-empty,
  // since its size is a modulus.
  for (std::size_t k = 0; k < count; ++k) {
    i = (i + 1) & 0xFF;
    j = (j + state[i]) & 0xFF;
    std::swap(state[i], state[j]);
    bytes[k] ^= state[(state[i] + state[j]) & 0xFF];
  }
}

// Stores the reason when the caller asked for one and returns an empty optional, so each failure
// path is a single return.
template <typename T>
std::optional<T> failWith(std::string* error, std::string reason) {
  if (error != nullptr) *error = std::move(reason);
  return std::nullopt;
}

}  // namespace

// Reads fields that each have a 4-byte header of tag, name length and little-endian 16-bit value
// length, followed by the name and then the value. Example: C0 03 02 00 a b c x y C2 00 00 00
// gives one field, "abc" = "xy". The record must end exactly on the 0xC2 marker.
std::optional<std::vector<TelemetryField>> readTelemetryRecord(const std::vector<std::uint8_t>& record,
                                                               std::string* error) {
  std::vector<TelemetryField> fields;
  std::size_t at = 0;
  for (;;) {
    // at never passes record.size(), because every advance is checked first, so this subtraction
    // does not wrap. An empty record fails here.
    if (record.size() - at < 4) return failWith<std::vector<TelemetryField>>(error, "record ends inside a field header");
    const std::uint8_t tag = record[at];
    if (tag == 0xC2) {
      if (record[at + 1] != 0 || record[at + 2] != 0 || record[at + 3] != 0) {
        return failWith<std::vector<TelemetryField>>(error, "malformed end marker");
      }
      if (at + 4 != record.size()) return failWith<std::vector<TelemetryField>>(error, "bytes after the end marker");
      return fields;
    }
    if (tag != 0xC0 && tag != 0xC1) return failWith<std::vector<TelemetryField>>(error, "unknown field tag");
    const std::size_t nameLength = record[at + 1];
    // For example, length bytes 10 01 give 0x0110 = 272.
    const std::size_t valueLength = record[at + 2] | static_cast<std::size_t>(record[at + 3]) << 8;
    if (nameLength == 0 || valueLength == 0) return failWith<std::vector<TelemetryField>>(error, "empty name or value");
    if (tag == 0xC1 && valueLength != 16) return failWith<std::vector<TelemetryField>>(error, "digest field not 16 bytes");
    at += 4;
    // The sum is at most 255 + 65535, so it cannot overflow.
    if (record.size() - at < nameLength + valueLength) {
      return failWith<std::vector<TelemetryField>>(error, "field longer than the record");
    }
    TelemetryField field;
    field.tag = tag;
    field.name.assign(record.begin() + static_cast<std::ptrdiff_t>(at), record.begin() + static_cast<std::ptrdiff_t>(at + nameLength));
    at += nameLength;
    field.value.assign(record.begin() + static_cast<std::ptrdiff_t>(at), record.begin() + static_cast<std::ptrdiff_t>(at + valueLength));
    at += valueLength;
    fields.push_back(std::move(field));
  }
}

std::optional<OpenedEnvelope> openTelemetryEnvelope(const std::vector<std::uint8_t>& envelope, std::string* error) {
  // The smallest envelope is 96 bytes; 100 is rejected because 20 is not a multiple of 16.
  if (envelope.size() < kPrefix + 16 || (envelope.size() - kPrefix) % 16 != 0) {
    return failWith<OpenedEnvelope>(error, "envelope length is not 80 plus a multiple of 16");
  }
  OpenedEnvelope opened;
  std::copy_n(envelope.begin(), 64, opened.devicePublicKey.begin());
  std::copy_n(envelope.begin() + 64, 16, opened.iv.begin());
  const PKey device = publicKeyFrom(opened.devicePublicKey.data());
  if (!device) return failWith<OpenedEnvelope>(error, "device public key is not a P-256 point");
  const auto secret = sharedSecret(serviceKey(), device.get());
  if (!secret) return failWith<OpenedEnvelope>(error, "no shared secret");

  opened.plaintext.assign(envelope.begin() + kPrefix, envelope.end());
  if (!decrypt(*secret, opened.iv.data(), opened.plaintext)) return failWith<OpenedEnvelope>(error, "decryption failed");
  auto& plain = opened.plaintext;
  // The top byte is widened before the shift by 24 so the result is built in unsigned arithmetic.
  const std::uint32_t word = plain[0] | plain[1] << 8 | plain[2] << 16 | static_cast<std::uint32_t>(plain[3]) << 24;
  if (word != dfp::settings::kIntegrityWord) return failWith<OpenedEnvelope>(error, "integrity word mismatch");
  // The last byte n must lie in 1..16, and the last n bytes must all equal n. The plaintext holds
  // at least 16 bytes, so plain.end() - n stays in range.
  opened.padding = plain.back();
  if (opened.padding < 1 || opened.padding > 16 ||
      !std::all_of(plain.end() - opened.padding, plain.end(), [&](std::uint8_t b) { return b == opened.padding; })) {
    return failWith<OpenedEnvelope>(error, "bad padding");
  }
  // For example, 96 plaintext bytes with padding 4 leave 96 - 68 - 4 = 24 record bytes. A
  // zero-length record passes here but then fails in readTelemetryRecord.
  if (plain.size() < kHeader + opened.padding) return failWith<OpenedEnvelope>(error, "no room for a record");
  opened.recordLength = plain.size() - kHeader - opened.padding;

  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  // The digest covers the record and its padding but not the integrity word or the signature. The
  // MD5 result is handed to verify as an already-hashed input.
  if (EVP_Digest(plain.data() + kHeader, plain.size() - kHeader, digest, &digestLength, EVP_md5(), nullptr) != 1 ||
      !verify(device.get(), plain.data() + 4, digest, digestLength)) {
    return failWith<OpenedEnvelope>(error, "signature does not verify");
  }

  // Padding is left out, so only the record bytes go through the keystream.
  std::vector<std::uint8_t> record(plain.begin() + kHeader, plain.begin() + static_cast<std::ptrdiff_t>(kHeader + opened.recordLength));
  // The keystream is keyed with the same ECDH secret that served as the AES key.
  applyRecordKeystream(*secret, record.data(), record.size());
  auto fields = readTelemetryRecord(record, error);
  // readTelemetryRecord has already written the reason into error.
  if (!fields) return std::nullopt;
  opened.fields = std::move(*fields);
  return opened;
}

// Shared by the service and both responders. mutex guards behaviour, submissions and reports,
// while server is used without it.
struct ReferenceTelemetryService::State {
  explicit State(FakeAuthApi::Options options) : server(std::move(options)) {}

  FakeAuthApi server;
  mutable std::mutex mutex;
  Behaviour behaviour = Behaviour::accept;
  std::vector<Submission> submissions;
  std::vector<ErrorReport> reports;
};

namespace {

// Matches the exact header value, so a value carrying extra parameters counts as the wrong type.
// An absent header compares unequal.
bool formEncoded(const RecordedRequest& request) {
  return request.header("Content-Type") == std::optional<std::string>("application/x-www-form-urlencoded");
}

}  // namespace

ReferenceTelemetryService::ReferenceTelemetryService(const TestCertificateAuthority& authority)
    : ReferenceTelemetryService([&] {
        FakeAuthApi::Options options;
        options.identity = authority.serverIdentity();
        return options;
      }()) {}

// Throws before any server state exists when the test key's public half differs from
// kServicePublicKey, so a mismatch shows up at construction rather than as failed decryption.
ReferenceTelemetryService::ReferenceTelemetryService(FakeAuthApi::Options options) {
  if (publicKey() != dfp::settings::kServicePublicKey) {
    throw std::runtime_error("the reference telemetry service's key does not match VORNIK_DFP_SERVICE_PUBLIC_KEY");
  }
  state_ = std::make_shared<State>(std::move(options));
  // The responders hold the state weakly: the server stops before the state goes.
  std::weak_ptr<State> weak = state_;
  state_->server.respond("POST", "/submit", [weak](const RecordedRequest& request) {
    const auto state = weak.lock();
    if (!state) return FakeAnswer(503, "stopping", "text/plain");
    Submission submission;
    submission.request = request;
    Behaviour behaviour;
    {
      std::lock_guard lock(state->mutex);
      // Only the behaviour is read under the lock; decryption then runs without holding the mutex.
      behaviour = state->behaviour;
    }
    // Errors take precedence in order: content type, then Base64, then the envelope's own reason.
    const auto envelope = platform::base64Decode(request.body);
    if (!formEncoded(request)) {
      submission.error = "wrong content type";
    } else if (!envelope) {
      submission.error = "body is not Base64";
    } else {
      submission.envelope = openTelemetryEnvelope(*envelope, &submission.error);
    }
    // The default reply is a 400 carrying the error text. In accept mode it becomes a 200 only
    // when the envelope opened; the other behaviours override it whatever the envelope held.
    FakeAnswer answer(400, submission.error, "text/plain");
    switch (behaviour) {
      case Behaviour::accept:
        if (submission.envelope) {
          // telemetryId is set only here, so it stays empty for every other behaviour.
          submission.telemetryId = platform::randomUUIDString();
          answer = FakeAnswer(200, submission.telemetryId, "text/plain");
        }
        break;
      case Behaviour::fail500: answer = FakeAnswer(500, "internal error", "text/plain"); break;
      case Behaviour::shortReply: answer = FakeAnswer(200, std::string(35, 'a'), "text/plain"); break;
      case Behaviour::longReply: answer = FakeAnswer(200, std::string(37, 'a'), "text/plain"); break;
      // Holds the reply back for one hour.
      case Behaviour::silent: answer = FakeAnswer(200, std::string(36, 'a'), "text/plain").withDelay(std::chrono::hours(1)); break;
    }
    {
      std::lock_guard lock(state->mutex);
      // Every submission is recorded, whether it failed or not, once its reply has been chosen.
      state->submissions.push_back(std::move(submission));
    }
    return answer;
  });
  // Records every report. Text is kept even when it is not JSON, since parsing without exceptions
  // marks bad input as discarded. A body that is not Base64 leaves both text and json empty, and
  // the content type only affects the reply.
  state_->server.respond("POST", "/errors", [weak](const RecordedRequest& request) {
    const auto state = weak.lock();
    if (!state) return FakeAnswer(503, "stopping", "text/plain");
    ErrorReport report;
    report.request = request;
    if (const auto decoded = platform::base64Decode(request.body)) {
      report.text.assign(decoded->begin(), decoded->end());
      auto json = nlohmann::json::parse(report.text, nullptr, /*allow_exceptions=*/false);
      if (!json.is_discarded()) report.json = std::move(json);
    }
    {
      std::lock_guard lock(state->mutex);
      state->reports.push_back(std::move(report));
    }
    return formEncoded(request) ? FakeAnswer(200, "ok", "text/plain") : FakeAnswer(400, "wrong content type", "text/plain");
  });
}

// Stopping here means the server is stopped before state_ is released.
ReferenceTelemetryService::~ReferenceTelemetryService() { stop(); }

// Computed once from the service key. The public key must encode to 65 bytes, and the leading byte
// is dropped to give X then Y.
const std::array<std::uint8_t, 64>& ReferenceTelemetryService::publicKey() {
  static const std::array<std::uint8_t, 64> key = [] {
    std::uint8_t point[65] = {};
    std::size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(serviceKey(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length) != 1 ||
        length != 65) {
      throw std::runtime_error("the reference telemetry service's key is not a P-256 key");
    }
    std::array<std::uint8_t, 64> xy{};
    std::copy_n(point + 1, 64, xy.begin());
    return xy;
  }();
  return key;
}

std::string ReferenceTelemetryService::host() const { return "127.0.0.1:" + std::to_string(state_->server.port()); }

std::string ReferenceTelemetryService::submitUrl() const { return "https://" + host() + "/submit"; }

void ReferenceTelemetryService::setBehaviour(Behaviour behaviour) {
  std::lock_guard lock(state_->mutex);
  state_->behaviour = behaviour;
}

// Returns a copy taken under the lock, so tests can inspect it while the responders keep
// appending.
std::vector<ReferenceTelemetryService::Submission> ReferenceTelemetryService::submissions() const {
  std::lock_guard lock(state_->mutex);
  return state_->submissions;
}

std::vector<ReferenceTelemetryService::ErrorReport> ReferenceTelemetryService::errorReports() const {
  std::lock_guard lock(state_->mutex);
  return state_->reports;
}

bool ReferenceTelemetryService::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  return state_->server.waitForRequests(count, timeout);
}

// The destructor also calls this, so a test that stops early reaches server.stop a second time.
void ReferenceTelemetryService::stop() {
  if (state_) state_->server.stop();
}

}  // namespace vornik::testing
