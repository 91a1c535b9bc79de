/*
 * Drives the envelope path end to end against a reference telemetry service, a fresh one for each
 * test, that records every request and can open an envelope. Each test builds a session with
 * device keys and a secret shared with the service, adds fields to its record, and either calls
 * buildEnvelope directly or ends the run through finishRun and waits for the answer. The checks
 * cover the envelope's layout and sizes, its padding, refusal of altered bytes, a fresh IV for
 * each envelope, the four error texts and the JSON error report.
 */
#include "vornik/telemetry/transport/TelemetryEnvelope.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/net/HttpEngine.h"
#include "vornik/telemetry/collect/DfpSession.h"
#include "vornik/telemetry/crypto/StringCipher.h"
#include "vornik/testing/ReferenceTelemetryService.h"

namespace vornik::dfp {
namespace {

using vornik::testing::ReferenceTelemetryService;
using Behaviour = ReferenceTelemetryService::Behaviour;

constexpr char kToken[] = "public-token-test-3f1c2a64-5b0e-4d2f-9a57-1c9b8e7d6a55";
constexpr char kUserAgent[] = "Mozilla/5.0 (X11; Linux x86_64) TelemetryTest";

class TelemetryEnvelopeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The service's certificate comes from the test authority, so its CA file is added to the
    // shared HTTP engine before any test's HTTPS request. This is done once per suite because the
    // engine is shared.
    platform::net::HttpEngine::shared().setExtraCaFile(vornik::testing::TestCertificateAuthority::shared().caCertificateFile());
  }

  // A session as a run makes it: device keys, the secret shared with the service, an empty record.
  std::unique_ptr<DfpSession> makeSession(const P256PrivateKey* privateKey = nullptr) {
    auto session = std::make_unique<DfpSession>();
    session->token = kToken;
    session->host = service_.host();
    session->userAgent = kUserAgent;
    // A given private key yields a derived public key, so two sessions can carry the same device
    // key; without one, a fresh pair is drawn.
    if (privateKey != nullptr) {
      session->devicePrivateKey = *privateKey;
      EXPECT_TRUE(computePublicKey(session->devicePrivateKey, session->devicePublicKey));
    } else {
      EXPECT_TRUE(makeKeyPair(session->devicePublicKey, session->devicePrivateKey));
    }
    // The secret comes from the service's public key and the device private key, so envelopes
    // built from this session can be opened by openTelemetryEnvelope.
    EXPECT_TRUE(computeSharedSecret(ReferenceTelemetryService::publicKey(), session->devicePrivateKey, session->sharedSecret));
    resetRecord(*session);
    return session;
  }

  // Ends the run and waits for its answer, which comes on a thread of the I/O dispatcher.
  static std::string finishAndWait(DfpSession* session, std::chrono::milliseconds timeout = kRequestTimeout) {
    // The promise carries the text and whether the callback ran on the main thread; get() blocks
    // the test thread until finishRun answers.
    std::promise<std::pair<std::string, bool>> answered;
    finishRun(session, [&answered](std::string text) {
      answered.set_value({std::move(text), platform::dispatch::isMainThread()});
    }, timeout);
    auto [text, onMain] = answered.get_future().get();
    // finishRun answers on a thread of the I/O dispatcher, never on the main thread, unless the
    // session is null.
    EXPECT_FALSE(onMain);
    return text;
  }

  static void add(DfpSession& session, const std::string& name, const std::string& value) {
    // The field name is passed enciphered, as addField takes it. An ASSERT here ends only this
    // helper, but gtest still records the failure.
    ASSERT_TRUE(addField(&session.record, encipherString(name).data(), value)) << name;
  }

  ReferenceTelemetryService service_;
};

TEST_F(TelemetryEnvelopeTest, FullEnvelopeIsAcceptedAndAnswersTheTelemetryId) {
  auto session = makeSession();
  add(*session, "projectPublicKey", kToken);
  add(*session, "fpLangTxt", "English");
  add(*session, "ua", kUserAgent);

  const std::string result = finishAndWait(session.get());

  const auto submissions = service_.submissions();
  ASSERT_EQ(submissions.size(), 1u);
  const auto& submission = submissions[0];
  ASSERT_TRUE(submission.envelope) << submission.error;
  EXPECT_EQ(result, submission.telemetryId);
  EXPECT_EQ(result.size(), 36u);
  EXPECT_TRUE(service_.errorReports().empty());
  // finishRun wipes and empties the session's record once the envelope is built.
  EXPECT_TRUE(session->record.bytes.empty());

  const auto& envelope = *submission.envelope;
  EXPECT_EQ(envelope.devicePublicKey, session->devicePublicKey);
  ASSERT_EQ(envelope.fields.size(), 3u);
  EXPECT_EQ(envelope.fields[0].tag, 0xC0);
  EXPECT_EQ(envelope.fields[0].name, "projectPublicKey");
  EXPECT_EQ(envelope.fields[0].valueText(), kToken);
  EXPECT_EQ(envelope.fields[1].tag, 0xC1);
  EXPECT_EQ(envelope.fields[1].value.size(), 16u);
  EXPECT_EQ(envelope.fields[2].valueText(), kUserAgent);

  const auto& request = submission.request;
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/submit");
  EXPECT_EQ(request.header("Host"), service_.host());
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
  const auto body = platform::base64Decode(request.body);
  ASSERT_TRUE(body);
  // Base64-decoded, the body is the 64-byte device key and the 16-byte IV followed by the CBC
  // ciphertext, which is as long as the padded plaintext.
  EXPECT_EQ(body->size(), 80 + envelope.plaintext.size());
}

TEST_F(TelemetryEnvelopeTest, PaddingFillsToTheBlockWithItsOwnLength) {
  // One field "ab" with a value of k characters: R = 4 + 2 + k + 4 (end marker).
  for (std::size_t valueLength = 1; valueLength <= 16; ++valueLength) {
    auto session = makeSession();
    add(*session, "ab", std::string(valueLength, 'v'));
    const std::size_t recordLength = 4 + 2 + valueLength + 4;
    // 68 is the 4-byte integrity word plus the 64-byte signature. For k = 1, R = 11 and 68 + 11 =
    // 79, so the padding is 16 - 15 = 1 and the envelope has 80 + 79 + 1 = 160 bytes. The formula
    // yields 1..16 and never 0.
    const std::size_t padding = 16 - (68 + recordLength) % 16;
    const auto envelope = buildEnvelope(session.get());
    EXPECT_EQ(envelope.size(), 80 + 68 + recordLength + padding) << valueLength;
    std::string error;
    const auto opened = vornik::testing::openTelemetryEnvelope(envelope, &error);
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(opened->recordLength, recordLength);
    EXPECT_EQ(opened->padding, padding);
    EXPECT_EQ(opened->fields.at(0).valueText(), std::string(valueLength, 'v'));
  }
  // 68 + R a multiple of 16 (R = 12): sixteen bytes of 0x10.
  auto session = makeSession();
  // "cd" gives R = 12 and 68 + 12 = 80, already a whole number of blocks, so a full block of
  // padding is added.
  add(*session, "ab", "cd");
  const auto opened = vornik::testing::openTelemetryEnvelope(buildEnvelope(session.get()));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->recordLength, 12u);
  EXPECT_EQ(std::vector<std::uint8_t>(opened->plaintext.end() - 16, opened->plaintext.end()),
            std::vector<std::uint8_t>(16, 0x10));
}

TEST_F(TelemetryEnvelopeTest, AnyFlippedBitIsRefused) {
  auto session = makeSession();
  add(*session, "tz", "Europe/Paris");
  const auto envelope = buildEnvelope(session.get());
  ASSERT_TRUE(vornik::testing::openTelemetryEnvelope(envelope));
  // One bit in the device key, in the IV and in every ciphertext block.
  for (std::size_t at = 0; at < envelope.size(); at += (at < 80 ? 40 : 16)) {
    auto tampered = envelope;
    tampered[at] ^= 0x04;
    EXPECT_FALSE(vornik::testing::openTelemetryEnvelope(tampered)) << "byte " << at;
  }
}

TEST_F(TelemetryEnvelopeTest, IdenticalRecordsGiveDifferentIvAndCiphertext) {
  const auto first = makeSession();
  // Same device key and same service key give the same shared secret. With identical record bytes,
  // only the IV drawn for each envelope can make the ciphertexts differ.
  const auto second = makeSession(&first->devicePrivateKey);
  for (DfpSession* session : {first.get(), second.get()}) add(*session, "tz", "Europe/Paris");
  ASSERT_EQ(first->record.bytes, second->record.bytes);
  const auto a = buildEnvelope(first.get());
  const auto b = buildEnvelope(second.get());
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 64, b.begin()));  // same device key
  EXPECT_FALSE(std::equal(a.begin() + 64, a.begin() + 80, b.begin() + 64));
  // CBC chains each block to the one before, so a different IV must change every ciphertext block,
  // not just the first.
  for (std::size_t block = 80; block < a.size(); block += 16) {
    EXPECT_FALSE(std::equal(a.begin() + block, a.begin() + block + 16, b.begin() + block)) << block;
  }
  const auto openedA = vornik::testing::openTelemetryEnvelope(a);
  const auto openedB = vornik::testing::openTelemetryEnvelope(b);
  ASSERT_TRUE(openedA && openedB);
  EXPECT_EQ(openedA->fields.at(0).valueText(), openedB->fields.at(0).valueText());
}

TEST_F(TelemetryEnvelopeTest, RepliesOfTheWrongLengthGiveTheBadReplyTextAndNoReport) {
  // A 200 answer whose body is not 36 characters gives the bad-reply text. It is not a missing id,
  // so no error report is sent.
  for (const Behaviour behaviour : {Behaviour::shortReply, Behaviour::longReply}) {
    service_.setBehaviour(behaviour);
    auto session = makeSession();
    add(*session, "tz", "UTC");
    EXPECT_EQ(finishAndWait(session.get()), errorText(ErrorText::badReply));
  }
  // One submission for each behaviour in the loop.
  EXPECT_EQ(service_.submissions().size(), 2u);
  EXPECT_TRUE(service_.errorReports().empty());
}

TEST_F(TelemetryEnvelopeTest, FastFailureSendsOneErrorReport) {
  // A 500 status answers quickly, so the whole-second time is 0 and the fast-failure text is
  // chosen after one report.
  service_.setBehaviour(Behaviour::fail500);
  auto session = makeSession();
  add(*session, "tz", "UTC");
  EXPECT_EQ(finishAndWait(session.get()), errorText(ErrorText::fastFailure));

  const auto reports = service_.errorReports();
  ASSERT_EQ(reports.size(), 1u);
  const auto& report = reports[0];
  EXPECT_EQ(report.request.path, "/errors");
  EXPECT_EQ(report.request.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(report.request.header("Content-Length"), std::to_string(report.request.body.size()));
  EXPECT_EQ(report.request.header("Host"), service_.host());
  // The user agent and token are inserted exactly as given, without escaping, so the exact text is
  // compared before the JSON is parsed.
  EXPECT_EQ(report.text, std::string("{ \"error_type\": \"exception\", \"platform\": \"IOS\", \"ua\": \"") + kUserAgent +
                             "\", \"publicToken\": \"" + kToken +
                             "\", \"exdata\": \"TELEMETRY_ERROR_SCRIPT_NO_REPLY\", \"exvers\": \"1.0.0\" }");
  ASSERT_TRUE(report.json);
  EXPECT_EQ((*report.json)["exdata"], "TELEMETRY_ERROR_SCRIPT_NO_REPLY");
}

TEST_F(TelemetryEnvelopeTest, NoAnswerWithinTheTimeLimitGivesTheSlowFailureText) {
  service_.setBehaviour(Behaviour::silent);
  auto session = makeSession();
  add(*session, "tz", "UTC");
  // A short limit in place of the 10 seconds; 2 seconds or more count as slow.
  EXPECT_EQ(finishAndWait(session.get(), std::chrono::milliseconds(2200)), errorText(ErrorText::slowFailure));
  // The slow failure also sends exactly one error report.
  EXPECT_EQ(service_.errorReports().size(), 1u);
}

TEST_F(TelemetryEnvelopeTest, UnreachableServiceIsAFastFailure) {
  auto session = makeSession();
  // Nothing is expected to listen on port 1 of the loopback address, so the transport fails at
  // once.
  session->host = "127.0.0.1:1";
  add(*session, "tz", "UTC");
  EXPECT_EQ(finishAndWait(session.get()), errorText(ErrorText::fastFailure));
  session->host = "bad host/";  // makes no valid URL
  // The first finishRun emptied the record, so the same session gets a new field before the second
  // run.
  add(*session, "tz", "UTC");
  EXPECT_EQ(finishAndWait(session.get()), errorText(ErrorText::fastFailure));
}

TEST_F(TelemetryEnvelopeTest, LongErrorReportsAreCutTo1023Characters) {
  auto session = makeSession();
  session->userAgent = std::string(2000, 'u');
  // reportError is run directly on the I/O dispatcher, and the call blocks until the report has
  // been sent.
  platform::async::runBlocking(platform::dispatch::ioDispatcher(),
                               reportError(session->host, session->token, session->userAgent, kNoReplyErrorCode));
  const auto reports = service_.errorReports();
  ASSERT_EQ(reports.size(), 1u);
  const std::string full = "{ \"error_type\": \"exception\", \"platform\": \"IOS\", \"ua\": \"" + session->userAgent;
  // 2000 characters of user agent push the report far past 1023 characters, so the cut falls
  // inside the user agent. Only the text up to that point is compared.
  EXPECT_EQ(reports[0].text, full.substr(0, 1023));
}

TEST_F(TelemetryEnvelopeTest, WithoutASessionTheStartFailureIsAnsweredAtOnce) {
  std::string answer;
  // With no session the answer comes synchronously on the calling thread, so a plain string
  // capture needs no synchronisation.
  finishRun(nullptr, [&answer](std::string text) { answer = std::move(text); });
  EXPECT_EQ(answer, errorText(ErrorText::startFailure));
  EXPECT_FALSE(prepareSubmission(nullptr));
  EXPECT_TRUE(buildEnvelope(nullptr).empty());
  EXPECT_TRUE(service_.submissions().empty());
  EXPECT_TRUE(service_.errorReports().empty());
}

TEST(ErrorTextTest, FourDistinctTextsOfTelemetryIdLength) {
  const std::string texts[] = {errorText(ErrorText::startFailure), errorText(ErrorText::badReply),
                               errorText(ErrorText::fastFailure), errorText(ErrorText::slowFailure)};
  for (std::size_t k = 0; k < 4; ++k) {
    // Every error text has an id's length of 36, so the texts can only be told from a real id by
    // comparing them, never by their length.
    EXPECT_EQ(texts[k].size(), 36u);
    for (std::size_t other = k + 1; other < 4; ++other) EXPECT_NE(texts[k], texts[other]);
  }
}

}  // namespace
}  // namespace vornik::dfp
