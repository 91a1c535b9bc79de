/*
 * Builds the prompt-text and parameter records. A parameters record always ends up holding
 * non-null prompt texts, taking a fresh default record when none is given.
 */
#include "vornik/shared/common/biometrics/BiometricsParameters.h"

#include <utility>

namespace vornik::sdk::biometrics {
namespace {

// Makes a new record on each call, so two defaulted parameter records never share the same
// prompt-data object.
std::shared_ptr<const BiometricPromptData> defaultPromptData() {
  return std::make_shared<const BiometricPromptData>("Authenticate with biometrics", std::nullopt, std::nullopt);
}

}  // namespace

BiometricPromptData::BiometricPromptData(std::string reason, std::optional<std::string> fallbackTitle,
                                         std::optional<std::string> cancelTitle)
    : reason_(std::move(reason)), fallbackTitle_(std::move(fallbackTitle)), cancelTitle_(std::move(cancelTitle)) {}

BiometricsParameters::BiometricsParameters(std::int32_t sessionDurationMinutes)
    : BiometricsParameters(sessionDurationMinutes, nullptr) {}

// The null check runs before the move, so a given pointer is taken over as is and only a null one
// is replaced by the default.
BiometricsParameters::BiometricsParameters(std::int32_t sessionDurationMinutes,
                                           std::shared_ptr<const BiometricPromptData> promptData)
    : sessionDurationMinutes_(sessionDurationMinutes),
      promptData_(promptData ? std::move(promptData) : defaultPromptData()) {}

}  // namespace vornik::sdk::biometrics
