// Helpers of the telemetry run's tests.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vornik/platform/webkit/WebView.h"
#include "vornik/telemetry/run/TelemetryRun.h"
#include "vornik/telemetry/run/VornikDFP.h"
#include "vornik/testing/ReferenceTelemetryService.h"

namespace vornik::dfp::test {

/// Gives the web engine `limit` instead of kWebEnginePhaseLimit in the runs started while it lives.
class ScopedWebEnginePhaseLimit {
 public:
  explicit ScopedWebEnginePhaseLimit(std::chrono::milliseconds limit) { setWebEnginePhaseLimitForTesting(limit); }
  ~ScopedWebEnginePhaseLimit() { setWebEnginePhaseLimitForTesting(std::nullopt); }
  ScopedWebEnginePhaseLimit(const ScopedWebEnginePhaseLimit&) = delete;
  ScopedWebEnginePhaseLimit& operator=(const ScopedWebEnginePhaseLimit&) = delete;
};

/// Makes web views of one kind, each from `arguments`.
template <typename View, typename... Arguments>
class OneViewEngine final : public platform::webkit::WebEngine {
 public:
  explicit OneViewEngine(Arguments... arguments) : make_([=] { return std::make_shared<View>(arguments...); }) {}
  std::shared_ptr<platform::webkit::WebView> makeWebView() override { return make_(); }

 private:
  std::function<std::shared_ptr<platform::webkit::WebView>()> make_;
};

/// Keeps the device key in `keychain` while it lives.
class ScopedDeviceKeyStore {
 public:
  explicit ScopedDeviceKeyStore(std::shared_ptr<platform::security::KeychainStore> keychain) {
    setDeviceKeyStore(std::move(keychain));
  }
  ~ScopedDeviceKeyStore() { setDeviceKeyStore(nullptr); }
  ScopedDeviceKeyStore(const ScopedDeviceKeyStore&) = delete;
  ScopedDeviceKeyStore& operator=(const ScopedDeviceKeyStore&) = delete;
};

/// Asks `dfp` for one telemetry id and waits for the answer.
inline std::string awaitTelemetryId(VornikDFP& dfp) {
  auto answer = std::make_shared<std::promise<std::string>>();
  auto future = answer->get_future();
  dfp.getTelemetryID([answer](const std::string& text) { answer->set_value(text); });
  return future.get();
}

/// The names of an envelope's fields, in order.
inline std::vector<std::string> fieldNames(const vornik::testing::OpenedEnvelope& envelope) {
  std::vector<std::string> names;
  for (const auto& field : envelope.fields) names.push_back(field.name);
  return names;
}

/// The field called `name`, if the envelope has one.
inline std::optional<vornik::testing::TelemetryField> findField(const vornik::testing::OpenedEnvelope& envelope,
                                                                const std::string& name) {
  for (const auto& field : envelope.fields) {
    if (field.name == name) return field;
  }
  return std::nullopt;
}

}  // namespace vornik::dfp::test
