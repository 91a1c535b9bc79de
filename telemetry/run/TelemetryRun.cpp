#include "vornik/telemetry/run/TelemetryRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <openssl/crypto.h>

#include <asio/steady_timer.hpp>

#include "vornik/platform/device/Device.h"
#include "vornik/platform/device/GraphicsDevice.h"
#include "vornik/platform/device/Locale.h"
#include "vornik/platform/device/ProcessInfo.h"
#include "vornik/platform/device/Screen.h"
#include "vornik/platform/device/SystemControl.h"
#include "vornik/platform/device/TimeZone.h"
#include "vornik/platform/device/UrlHandlers.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/dispatch/DroppedFailures.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/foundation/ProcessSetting.h"
#include "vornik/platform/foundation/PropertyListSerialization.h"
#include "vornik/platform/foundation/SecretBytes.h"
#include "vornik/platform/foundation/UserDefaults.h"
#include "vornik/platform/security/Keychain.h"
#include "vornik/telemetry/DfpSettings.h"
#include "vornik/telemetry/crypto/Base64.h"
#include "vornik/telemetry/crypto/ConstantTexts.h"
#include "vornik/telemetry/crypto/P256.h"
#include "vornik/telemetry/crypto/StringCipher.h"
#include "vornik/telemetry/transport/TelemetryEnvelope.h"

namespace vornik::dfp {
namespace {

// Number texts are formatted into a zeroed 64-byte buffer, at most 62 characters.
constexpr std::size_t kNumberBuffer = 64;
constexpr std::size_t kNumberLimit = 63;
// The system value is read as into a 256-byte buffer.
constexpr std::size_t kSystemValueBuffer = 256;

// Records a formatted number and wipes its buffer.
bool addNumber(DfpSession& session, const std::uint8_t* name, char (&buffer)[kNumberBuffer]) {
  const bool added = addField(&session.record, name, buffer);
  wipeText(buffer);
  return added;
}

bool addText(DfpSession& session, const std::uint8_t* name, const std::optional<std::string>& value) {
  return value && addField(&session.record, name, *value);
}

// A collector whose platform source fails records nothing more; the run goes on.
template <typename Collector>
void collectSafely(const char* what, Collector&& collector) {
  try {
    collector();
  } catch (const std::exception&) {
    platform::reportDroppedFailure(what, std::current_exception());
  }
}

void xorWithKeyMask(std::uint8_t* bytes) {
  for (std::size_t k = 0; k < settings::kKeyMask.size(); ++k) bytes[k] ^= settings::kKeyMask[k];
}

platform::ProcessSetting<std::optional<std::chrono::milliseconds>>& webEnginePhaseLimitSetting() {
  static platform::NoDestructor<platform::ProcessSetting<std::optional<std::chrono::milliseconds>>> setting;
  return *setting;
}

platform::ProcessSetting<std::shared_ptr<platform::security::KeychainStore>>& deviceKeyStoreSetting() {
  static platform::NoDestructor<platform::ProcessSetting<std::shared_ptr<platform::security::KeychainStore>>> setting;
  return *setting;
}

// The device key's keychain item: kept on this device only, readable once it was unlocked.
platform::security::ItemQuery deviceKeyItem() {
  platform::security::ItemQuery query;
  query.service = std::string(kDeviceKeyService);
  query.account = std::string(kDeviceKeyDefaultsKey);
  return query;
}

// Wipes a text that the user defaults handed out.
template <typename Buffer>
void wipeBuffer(Buffer& buffer) {
  if (!buffer.empty()) OPENSSL_cleanse(buffer.data(), buffer.size());
}

// Takes `masked` (the masked private key) as the session's key pair when it is a valid key.
bool useMaskedKey(const platform::SecretBytes& masked, DfpSession& session) {
  if (masked.size() != kP256ScalarSize) return false;
  P256PrivateKey key(masked.begin(), masked.end());
  xorWithKeyMask(key.data());
  P256PublicKey publicKey{};
  if (!computePublicKey(key, publicKey)) return false;
  session.devicePrivateKey = std::move(key);
  session.devicePublicKey = publicKey;
  return true;
}

// What the keychain holds for the device key.
struct KeychainRead {
  /// False when the keychain could not be read (busy, I/O error): it may hold a key.
  bool usable = false;
  /// The masked key, or nothing when the item is absent.
  std::optional<platform::SecretBytes> masked;
};

KeychainRead readKeychainKey(platform::security::KeychainStore& keychain) {
  auto query = deviceKeyItem();
  query.returnData = true;
  platform::security::ItemResult result;
  const auto status = keychain.itemCopyMatching(query, &result);
  KeychainRead read;
  read.usable = status == platform::security::kStatusSuccess || status == platform::security::kStatusItemNotFound;
  auto* data = std::get_if<platform::security::Bytes>(&result);
  if (data != nullptr && status == platform::security::kStatusSuccess) read.masked = std::move(*data);
  return read;
}

// What the user defaults hold under "_cache", where earlier versions kept the masked key as Base64
// text.
struct LegacyRead {
  bool present = false;
  /// The decoded bytes; nothing when the value is not a text or does not decode.
  std::optional<platform::SecretBytes> masked;
};

// Reads "_cache" once; no copy of its text outlives this.
LegacyRead readLegacyKey(platform::UserDefaults& defaults) {
  auto stored = defaults.objectForKey(kDeviceKeyDefaultsKey);
  LegacyRead read;
  read.present = stored.has_value();
  auto* text = stored ? std::get_if<std::string>(&*stored) : nullptr;
  if (text == nullptr || text->empty()) return read;
  read.masked = platform::base64DecodeSecret(*text);
  wipeBuffer(*text);
  return read;
}

// Replaces the keychain's device key item with the session's key, masked. True once the keychain
// holds it.
bool storeMaskedKey(platform::security::KeychainStore& keychain, const DfpSession& session) {
  platform::SecretBytes masked(session.devicePrivateKey.begin(), session.devicePrivateKey.end());
  xorWithKeyMask(masked.data());
  auto item = deviceKeyItem();
  item.valueData = std::move(masked);
  item.accessible = platform::security::Accessibility::AfterFirstUnlockThisDeviceOnly;
  keychain.itemDelete(deviceKeyItem());
  return keychain.itemAdd(item) == platform::security::kStatusSuccess;
}

// Restores the device key pair, or makes and stores one. The key lives masked in the keychain. A
// key that an earlier version kept in the user defaults is moved there: "_cache" is removed only
// once the keychain holds a key, so a key whose move failed (store busy, I/O error) is used for
// this run and moved by a later one. When the keychain cannot be used and no earlier key exists,
// the run goes on with a key of its own that is not stored (the service then sees a new device),
// never with a key kept in a plain file.
bool restoreOrMakeDeviceKey(platform::security::KeychainStore& keychain, platform::UserDefaults& defaults,
                            DfpSession& session) {
  const KeychainRead held = readKeychainKey(keychain);
  const LegacyRead legacy = readLegacyKey(defaults);
  bool keychainHoldsKey = held.masked && useMaskedKey(*held.masked, session);
  bool restored = keychainHoldsKey;
  if (!restored && legacy.masked) {
    restored = useMaskedKey(*legacy.masked, session);
    // An unreadable keychain may hold a key: it is not overwritten.
    if (restored && held.usable) keychainHoldsKey = storeMaskedKey(keychain, session);
  }
  if (!restored) {
    if (!makeKeyPair(session.devicePublicKey, session.devicePrivateKey)) return false;
    if (held.usable) keychainHoldsKey = storeMaskedKey(keychain, session);
  }
  if (legacy.present && keychainHoldsKey) defaults.removeObjectForKey(kDeviceKeyDefaultsKey);
  return true;
}

void answerStartFailure(const ResultCallback& resultCallback) {
  if (resultCallback) resultCallback(errorText(ErrorText::startFailure));
}

// Whether `path` exists or can be opened for reading.
bool pathIsThere(const std::string& path) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) return true;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO never waits
  if (descriptor < 0) return false;
  ::close(descriptor);
  return true;
}

// Writes `text` to `path` through a temporary file beside it and a rename.
bool writeAtomically(const std::string& path, std::string_view text) {
  const std::string temporary = path + ".tmp";
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  const bool written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = ::close(descriptor) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

using ScriptRecorder = void (*)(DfpSession&, const std::uint8_t* name, const platform::webkit::ScriptValue&);

void recordDescription(DfpSession& session, const std::uint8_t* name, const platform::webkit::ScriptValue& value) {
  addField(&session.record, name, value.description());
}

void recordInteger(DfpSession& session, const std::uint8_t* name, const platform::webkit::ScriptValue& value) {
  char buffer[kNumberBuffer] = {};
  std::snprintf(buffer, kNumberLimit, "%d", value.intValue());
  addNumber(session, name, buffer);
}

void recordFloat(DfpSession& session, const std::uint8_t* name, const platform::webkit::ScriptValue& value) {
  char buffer[kNumberBuffer] = {};
  std::snprintf(buffer, kNumberLimit, "%f", static_cast<double>(value.floatValue()));
  addNumber(session, name, buffer);
}

void runScript(const std::shared_ptr<DfpSession>& session, const std::uint8_t* encipheredName,
               const std::uint8_t* encipheredScript, ScriptRecorder recorder) {
  const auto& webView = sharedWebView();
  if (!webView) return;
  DecipheredText script(decipherString(encipheredScript));
  if (!script) return;
  webView->evaluateJavaScript(script.get(), [session, encipheredName, recorder](platform::webkit::ScriptResult result) {
    if (!session->finished && result.value && !result.error) recorder(*session, encipheredName, *result.value);
  });
  wipeText(script.get());
}

// Ends the run at the session's webEngineDeadline unless it ended before: a page that never
// loads or a script that never answers then counts as a script that failed. The timer holds the
// session until it fires or finishSession stops it.
void startWebEngineDeadline(const std::shared_ptr<DfpSession>& session) {
  auto timer = std::make_shared<asio::steady_timer>(platform::dispatch::mainDispatcher().executor(),
                                                    session->webEngineDeadline);
  timer->async_wait([session, timer](const std::error_code& error) {
    if (error) return;  // stopped: the run ended before
    try {
      finishSession(*session);
    } catch (...) {
      platform::reportDroppedFailure("ending a telemetry run at its deadline", std::current_exception());
    }
  });
  session->cancelDeadline = [weakTimer = std::weak_ptr<asio::steady_timer>(timer)] {
    if (const auto running = weakTimer.lock()) running->cancel();
  };
}

}  // namespace

std::shared_ptr<platform::webkit::WebView>& sharedWebView() {
  static platform::NoDestructor<std::shared_ptr<platform::webkit::WebView>> webView;
  return *webView;
}

void setWebEnginePhaseLimitForTesting(std::optional<std::chrono::milliseconds> limit) {
  webEnginePhaseLimitSetting().set(limit);
}

std::shared_ptr<platform::security::KeychainStore> deviceKeyStore() {
  auto keychain = deviceKeyStoreSetting().get();
  return keychain ? keychain : platform::security::KeychainStore::system();
}

void setDeviceKeyStore(std::shared_ptr<platform::security::KeychainStore> keychain) {
  deviceKeyStoreSetting().set(std::move(keychain));
}

void runTelemetry(const std::optional<std::string>& token, const std::optional<std::string>& submitURL,
                  ResultCallback resultCallback) {
  if (!token || !submitURL) {
    answerStartFailure(resultCallback);
    return;
  }
  // The web engine's time runs from now, so that runs waiting for the main queue do not extend it.
  const auto webEngineDeadline =
      std::chrono::steady_clock::now() + webEnginePhaseLimitSetting().get().value_or(kWebEnginePhaseLimit);
  // One answer per run whatever path ends it.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  ResultCallback answerOnce = [answered, resultCallback = std::move(resultCallback)](const std::string& text) {
    if (!answered->exchange(true) && resultCallback) resultCallback(text);
  };
  // The collectors and the web view are used on the main dispatcher only; making the session
  // there too keeps two first runs from making two device keys.
  platform::dispatch::mainDispatcher().post([token = *token, submitURL = *submitURL, webEngineDeadline,
                                             resultCallback = std::move(answerOnce)]() mutable {
    std::shared_ptr<DfpSession> session;
    try {
      session = createSession(submitURL, token, resultCallback);
    } catch (const std::exception&) {
      platform::reportDroppedFailure("making a telemetry session", std::current_exception());
    }
    if (!session) {
      answerStartFailure(resultCallback);
      return;
    }
    session->webEngineDeadline = webEngineDeadline;
    try {
      collectDeviceSignals(session);
    } catch (const std::exception&) {
      // Ends the run with what was recorded; a main script already started is not waited for.
      platform::reportDroppedFailure("collecting telemetry signals", std::current_exception());
      finishSession(*session);
    }
  });
}

std::shared_ptr<DfpSession> createSession(const std::optional<std::string>& submitURL,
                                          const std::optional<std::string>& token, ResultCallback resultCallback) {
  if (!submitURL || !token) return nullptr;
  auto session = std::make_shared<DfpSession>();
  session->host = extractHost(*submitURL);
  session->token = *token;
  session->resultCallback = std::move(resultCallback);

  const auto defaults = platform::UserDefaults::standardUserDefaults();
  if (!restoreOrMakeDeviceKey(*deviceKeyStore(), *defaults, *session)) return nullptr;
  if (!computeSharedSecret(settings::kServicePublicKey, session->devicePrivateKey, session->sharedSecret)) {
    return nullptr;
  }
  resetRecord(*session);
  return session;
}

// Answers what a search with the expression "(?:https?:\/\/)?(?:www\.)?([^\/]+)" captures (first
// match, backtracking as that expression does), without a regex engine: std::regex recurses per
// character and overflows the stack on a long URL.
std::string extractHost(std::string_view url) {
  const auto startsAt = [&](std::size_t at, std::string_view prefix) { return url.substr(at).starts_with(prefix); };
  for (std::size_t start = 0; start < url.size(); ++start) {
    std::size_t scheme = 0;
    if (startsAt(start, "https://")) {
      scheme = 8;
    } else if (startsAt(start, "http://")) {
      scheme = 7;
    }
    // The optional parts are tried taken first, then left out, as the expression's greedy "?" does.
    for (const std::size_t schemeLength : {scheme, std::size_t{0}}) {
      const std::size_t afterScheme = start + schemeLength;
      const std::size_t www = startsAt(afterScheme, "www.") ? 4 : 0;
      for (const std::size_t wwwLength : {www, std::size_t{0}}) {
        const std::size_t host = afterScheme + wwwLength;
        const std::size_t end = std::min(url.find('/', host), url.size());
        if (end > host) return std::string(url.substr(host, end - host));
      }
    }
  }
  return {};
}

bool collectDeviceSignals(const std::shared_ptr<DfpSession>& session) {
  DfpSession& s = *session;
  collectSafely("recording the constant signals", [&] {
    if (DecipheredText constant{decipherString(texts::kConstantValue)}) {
      addField(&s.record, texts::kFieldConstant, constant.get());
      wipeText(constant.get());
    }
    addField(&s.record, texts::kFieldPublicToken, s.token);
    addField(&s.record, texts::kFieldPlatform, "APPLE_IOS");
  });
  collectSafely("collecting the application's signals", [&] { collectAppInfo(s); });
  collectSafely("collecting the hardware signals", [&] { collectHardwareInfo(s); });
  collectSafely("collecting the device signals", [&] { collectDeviceInfo(s); });
  collectSafely("collecting the clock signals", [&] { collectTimeInfo(s); });
  collectSafely("collecting the locale signals", [&] { collectLocaleInfo(s); });
  bool scriptsStarted = false;
  collectSafely("starting the web-engine signals", [&] { scriptsStarted = runWebViewScripts(session); });
  collectSafely("recording the list signal", [&] { addListField(s); });
  // Without a web view no main script will finish the run, and after a failure while starting the
  // scripts none is waited for: the run ends now (a main script answer that still comes is dropped).
  if (!scriptsStarted) finishSession(s);
  return true;
}

bool collectAppInfo(DfpSession& session) {
  const auto executable = platform::mainBundleExecutableName();
  if (!executable) return false;
  addField(&session.record, texts::kFieldExecutable, *executable);
  addField(&session.record, texts::kFieldAppClip, "false");
  return true;
}

bool collectHardwareInfo(DfpSession& session) {
  const auto processors = platform::device::processorCount();
  const auto memory = platform::device::physicalMemory();
  char buffer[kNumberBuffer] = {};
  if (processors) {
    std::snprintf(buffer, kNumberLimit, "%ld", *processors);
    addNumber(session, texts::kFieldProcessorCount, buffer);
  }
  if (memory) {
    std::snprintf(buffer, kNumberLimit, "%lld", *memory);
    addNumber(session, texts::kFieldPhysicalMemory, buffer);
  }
  if (const auto bounds = platform::device::mainScreenBounds()) {
    const auto longSide = static_cast<float>(std::max(bounds->width, bounds->height));
    const auto shortSide = static_cast<float>(std::min(bounds->width, bounds->height));
    std::snprintf(buffer, kNumberLimit, "%0.0f", static_cast<double>(longSide));
    addNumber(session, texts::kFieldScreenLong, buffer);
    std::snprintf(buffer, kNumberLimit, "%0.0f", static_cast<double>(shortSide));
    addNumber(session, texts::kFieldScreenShort, buffer);
  }
  addText(session, texts::kFieldGpuName, platform::device::defaultGpuName());
  return processors || memory;
}

bool collectDeviceInfo(DfpSession& session) {
  addField(&session.record, texts::kFieldSystemVersion, platform::device::systemVersion());
  if (DecipheredText name{decipherString(texts::kSystemValueName)}) {
    auto value = platform::device::systemControlValue(name.get(), kSystemValueBuffer);
    wipeText(name.get());
    if (value) {
      addField(&session.record, texts::kFieldSystemValue, *value);
      OPENSSL_cleanse(value->data(), value->size());
    }
  }
  std::optional<std::string> vendor;
  collectSafely("reading the identifier for vendor", [&] { vendor = platform::device::identifierForVendor(); });
  addText(session, texts::kFieldVendorId, vendor);
  addField(&session.record, texts::kFieldAdvertisingId, platform::device::advertisingIdentifier());
  addText(session, texts::kFieldUbiquityToken, platform::device::ubiquityIdentityToken());
  addField(&session.record, texts::kFieldDeviceName, platform::device::deviceName());
  addField(&session.record, texts::kFieldSimulator, "0");
  addField(&session.record, texts::kFieldJailbreak, probeJailbreak() == 1 ? "1" : "0");
  if (const auto uptime = platform::device::systemUptime()) {
    char buffer[kNumberBuffer] = {};
    std::snprintf(buffer, kNumberLimit, "%0.0fs", *uptime);
    addNumber(session, texts::kFieldUptime, buffer);
  }
  return true;
}

bool collectTimeInfo(DfpSession& session) {
  const auto zone = platform::device::TimeZone::system();
  if (!zone) return false;
  addField(&session.record, texts::kFieldTimeZone, zone->name());
  char buffer[kNumberBuffer] = {};
  const std::int32_t minutes = zone->secondsFromGMT() / 60;  // truncated toward zero
  std::snprintf(buffer, kNumberLimit, "%0.0f", static_cast<double>(static_cast<float>(minutes)));
  addNumber(session, texts::kFieldGmtOffset, buffer);
  const double seconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::snprintf(buffer, kNumberLimit, "%0.0lf", seconds * 1000.0);
  addNumber(session, texts::kFieldNow, buffer);
  return true;
}

bool collectLocaleInfo(DfpSession& session) {
  const auto locale = platform::device::Locale::autoupdatingCurrent();
  const auto code = locale.languageCode();
  if (!code) return false;
  const auto name = locale.localizedStringForLanguageCode(*code);
  if (!name) return false;
  addField(&session.record, texts::kFieldLanguage, *name);
  addField(&session.record, texts::kFieldLanguageDigest, *name);
  return true;
}

bool addListField(DfpSession& session) {
  addField(&session.record, texts::kFieldList, "0");
  return true;
}

int probeJailbreak() {
  for (const std::string& path : splitList(texts::kProbePaths)) {
    if (pathIsThere(path)) return 1;
  }
  if (DecipheredText address{decipherString(texts::kProbeAddress)}) {
    const bool handled = platform::device::canOpenURL(address.get());
    wipeText(address.get());
    if (handled) return 1;
  }
  DecipheredText format{decipherString(texts::kProbeFileFormat)};
  if (!format) return 0;
  // The format holds one "%ld", filled with the current time in seconds.
  std::string path = format.get();
  wipeText(format.get());
  const auto conversion = path.find("%ld");
  if (conversion == std::string::npos) return 0;
  const long now = static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  path.replace(conversion, 3, std::to_string(now));
  if (path.size() > kNumberLimit - 1) return 0;
  const bool written = writeAtomically(path, "test");
  ::unlink(path.c_str());
  return written ? 1 : 0;
}

bool runWebViewScripts(const std::shared_ptr<DfpSession>& session) {
  const auto& webView = sharedWebView();
  if (!webView) return false;
  const auto userAgent = webView->userAgent();
  if (!userAgent) return false;
  session->userAgent = *userAgent;
  addField(&session->record, texts::kFieldUserAgent, *userAgent);
  startWebEngineDeadline(session);

  runTextScript(session, texts::kFieldScript1, texts::kScript1);
  runIntegerScript(session, texts::kFieldScript2, texts::kScript2);
  runIntegerScript(session, texts::kFieldScript3, texts::kScript3);
  runIntegerScript(session, texts::kFieldScript4, texts::kScript4);
  runFloatScript(session, texts::kFieldScript5, texts::kScript5);
  runTextScript(session, texts::kFieldScript6, texts::kScript6);
  runIntegerScript(session, texts::kFieldScript7, texts::kScript7);
  runTextScript(session, texts::kFieldScript8, texts::kScript8);
  runMainScript(session);
  return true;
}

void runTextScript(const std::shared_ptr<DfpSession>& session, const std::uint8_t* encipheredName,
                   const std::uint8_t* encipheredScript) {
  runScript(session, encipheredName, encipheredScript, recordDescription);
}

void runIntegerScript(const std::shared_ptr<DfpSession>& session, const std::uint8_t* encipheredName,
                      const std::uint8_t* encipheredScript) {
  runScript(session, encipheredName, encipheredScript, recordInteger);
}

void runFloatScript(const std::shared_ptr<DfpSession>& session, const std::uint8_t* encipheredName,
                    const std::uint8_t* encipheredScript) {
  runScript(session, encipheredName, encipheredScript, recordFloat);
}

void runMainScript(const std::shared_ptr<DfpSession>& session) {
  DecipheredText script(decipherString(texts::kMainScript));
  const auto& webView = sharedWebView();
  if (!script || !webView) {
    // Nothing else would finish the run.
    finishSession(*session);
    return;
  }
  webView->callAsyncJavaScript(script.get(), [session](platform::webkit::ScriptResult result) {
    if (session->finished) return;
    if (result.value && !result.error) recordDescription(*session, texts::kFieldMainScript, *result.value);
    finishSession(*session);
  });
  wipeText(script.get());
}

void finishSession(DfpSession& session) {
  if (session.finished) return;
  session.finished = true;
  if (auto cancel = std::exchange(session.cancelDeadline, nullptr)) cancel();
  // The envelope is taken from the session here; the requests run on the I/O dispatcher, and only
  // the answer comes back to the main dispatcher, so the main queue never waits for the service.
  ResultCallback resultCallback = session.resultCallback;
  const auto answerOnMain = [resultCallback](std::string answer) {
    if (!resultCallback) return;
    platform::dispatch::mainDispatcher().post(
        [resultCallback, answer = std::move(answer)] { resultCallback(answer); });
  };
  try {
    finishRun(&session, answerOnMain);
  } catch (const std::exception&) {
    platform::reportDroppedFailure("submitting a telemetry envelope", std::current_exception());
    answerOnMain(errorText(ErrorText::fastFailure));
  }
  // Script completions that never come may hold the session for good: it keeps no key material.
  P256PrivateKey().swap(session.devicePrivateKey);
  P256SharedSecret().swap(session.sharedSecret);
  OPENSSL_cleanse(session.record.cipher.S.data(), session.record.cipher.S.size());
}

}  // namespace vornik::dfp
