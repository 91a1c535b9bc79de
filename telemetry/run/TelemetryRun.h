// One telemetry run: the session, the device's signals, the web engine's signals, and the end
// of the run. Everything from createSession on runs on the main dispatcher, except the requests to
// the telemetry service, which are awaited on the I/O dispatcher.
//
// A run ends once (finishSession): when the main script answers, when the web engine has not
// answered by the session's webEngineDeadline (page load and scripts: a script that does not
// answer counts as a failed one), or at once when there is no web view or the collection failed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vornik/platform/security/Keychain.h"
#include "vornik/platform/webkit/WebView.h"
#include "vornik/telemetry/collect/DfpSession.h"

namespace vornik::dfp {

using ResultCallback = std::function<void(const std::string&)>;

/// How long after runTelemetry was entered the web engine may take (page load and every script)
/// before the run ends without its missing answers.
inline constexpr std::chrono::milliseconds kWebEnginePhaseLimit{8000};

/// Replaces kWebEnginePhaseLimit for runs that start from now on (nothing: back to it). Tests only.
/// Thread-safe.
void setWebEnginePhaseLimitForTesting(std::optional<std::chrono::milliseconds> limit);

/// The keychain that holds the device key: KeychainStore::system() unless a test handed in
/// another (null: back to the system's). Thread-safe.
std::shared_ptr<platform::security::KeychainStore> deviceKeyStore();
void setDeviceKeyStore(std::shared_ptr<platform::security::KeychainStore> keychain);

/// The device key's keychain item: this service, with kDeviceKeyDefaultsKey as account.
inline constexpr char kDeviceKeyService[] = "VornikDFP";
/// The device key's account in the keychain, and the user-defaults key under which earlier
/// versions kept it (moved to the keychain when found).
inline constexpr char kDeviceKeyDefaultsKey[] = "_cache";

/// The process-wide web view of the runs (null until one is made, or when the engine has none).
/// Main dispatcher only.
std::shared_ptr<platform::webkit::WebView>& sharedWebView();

/// Starts a run and returns. Without a token or a URL, `resultCallback` gets the start-failure
/// text at once on the calling thread. Otherwise the rest runs on the main dispatcher: the
/// session (or the start-failure text when none can be made), the device's signals, then the
/// web engine's; the run ends in the main script's completion, at its web-engine deadline, or at
/// once when there is no web view. `resultCallback` is called exactly once, on the main
/// dispatcher, and the run sends at most one envelope.
void runTelemetry(const std::optional<std::string>& token, const std::optional<std::string>& submitURL,
                  ResultCallback resultCallback);

/// A new session with the stored device key (made and stored when none can be read back), the
/// secret shared with the service and an empty record; null when the URL or the token is absent
/// or a key operation fails. Reads and writes the keychain of deviceKeyStore().
std::shared_ptr<DfpSession> createSession(const std::optional<std::string>& submitURL,
                                          const std::optional<std::string>& token, ResultCallback resultCallback);

/// The host (a port stays part of it) of a URL with an optional http or https scheme and an
/// optional "www." label; a bare host answers itself; empty when there is none.
std::string extractHost(std::string_view url);

/// Records the device's signals in order, starts the web engine's part, records the list field.
/// Ends the run at once when the web engine's part did not start. Answers true.
bool collectDeviceSignals(const std::shared_ptr<DfpSession>& session);
bool collectAppInfo(DfpSession& session);
bool collectHardwareInfo(DfpSession& session);
bool collectDeviceInfo(DfpSession& session);
bool collectTimeInfo(DfpSession& session);
bool collectLocaleInfo(DfpSession& session);
bool addListField(DfpSession& session);

/// 1 when the system looks modified (a tampering tool's file, its URL handler, or a system
/// folder this process may write into), else 0. A signal only.
int probeJailbreak();

/// Records the user agent, starts the timer of the session's webEngineDeadline and the eight
/// scripts and the main script in the shared web view. False, starting nothing, without a web
/// view or its user agent.
bool runWebViewScripts(const std::shared_ptr<DfpSession>& session);
void runTextScript(const std::shared_ptr<DfpSession>& session, const std::uint8_t* encipheredName,
                   const std::uint8_t* encipheredScript);
void runIntegerScript(const std::shared_ptr<DfpSession>& session, const std::uint8_t* encipheredName,
                      const std::uint8_t* encipheredScript);
void runFloatScript(const std::shared_ptr<DfpSession>& session, const std::uint8_t* encipheredName,
                    const std::uint8_t* encipheredScript);
/// Its completion records its result (when there is one) and finishes the run; a run already
/// finished (by its deadline) ignores it.
void runMainScript(const std::shared_ptr<DfpSession>& session);

/// Ends the run once: takes the session's envelope now, stops its deadline timer and submits the
/// envelope on the I/O dispatcher; the answer goes to the session's result callback on the main
/// dispatcher. A session already finished is left alone; its record is not used afterwards.
void finishSession(DfpSession& session);

}  // namespace vornik::dfp
