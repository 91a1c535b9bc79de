// What the host asks of a biometric prompt.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "vornik/shared/Export.h"

namespace vornik::sdk::biometrics {

/// The texts of the biometric prompt. Plain record: held by `std::shared_ptr<const
/// BiometricPromptData>`, compared by identity; immutable.
class VORNIK_SDK_EXPORT BiometricPromptData final {
 public:
  /// An absent title leaves the platform's own.
  BiometricPromptData(std::string reason, std::optional<std::string> fallbackTitle,
                      std::optional<std::string> cancelTitle);

  const std::string& reason() const { return reason_; }
  const std::optional<std::string>& fallbackTitle() const { return fallbackTitle_; }
  const std::optional<std::string>& cancelTitle() const { return cancelTitle_; }

 private:
  std::string reason_;
  std::optional<std::string> fallbackTitle_;
  std::optional<std::string> cancelTitle_;
};

/// Plain record: held by `std::shared_ptr<const BiometricsParameters>`, compared by identity;
/// immutable. `sessionDurationMinutes` is carried for the host and never read by the core.
class VORNIK_SDK_EXPORT BiometricsParameters final {
 public:
  /// The prompt texts default to a new record with the reason "Authenticate with biometrics" and
  /// no titles.
  explicit BiometricsParameters(std::int32_t sessionDurationMinutes);
  /// A null `promptData` means the default texts.
  BiometricsParameters(std::int32_t sessionDurationMinutes, std::shared_ptr<const BiometricPromptData> promptData);

  std::int32_t sessionDurationMinutes() const { return sessionDurationMinutes_; }
  const std::shared_ptr<const BiometricPromptData>& promptData() const { return promptData_; }

 private:
  std::int32_t sessionDurationMinutes_;
  std::shared_ptr<const BiometricPromptData> promptData_;
};

}  // namespace vornik::sdk::biometrics
