// Sources of the values that protected requests carry: CAPTCHA tokens and telemetry ids.
#pragma once

#include <string>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"

namespace vornik::sdk::dfp {

/// Source of CAPTCHA tokens. Implementations must tolerate concurrent calls.
class VORNIK_SDK_EXPORT CAPTCHAProvider {
 public:
  virtual ~CAPTCHAProvider();
  /// True when a CAPTCHA client is ready.
  virtual bool isConfigured() const = 0;
  /// A token for the login action.
  virtual asio::awaitable<std::string> getCAPTCHAToken() = 0;
  /// Sets up the CAPTCHA client for `siteKey`.
  virtual asio::awaitable<void> initialize(std::string siteKey) = 0;
};

/// Source of device-fingerprint telemetry ids. Implementations must tolerate concurrent calls.
class VORNIK_SDK_EXPORT DFPProvider {
 public:
  virtual ~DFPProvider();
  virtual asio::awaitable<std::string> getTelemetryId() = 0;
};

}  // namespace vornik::sdk::dfp
