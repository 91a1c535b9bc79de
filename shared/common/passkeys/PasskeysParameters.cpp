#include "shared/common/passkeys/PasskeysParameters.h"

#include <utility>

namespace vornik::sdk::passkeys {

PasskeysParameters::PasskeysParameters(std::string domain, std::optional<std::int32_t> sessionDurationMinutes,
                                       bool preferImmediatelyAvailableCredentials)
    : domain_(std::move(domain)),
      sessionDurationMinutes_(sessionDurationMinutes),
      preferImmediatelyAvailableCredentials_(preferImmediatelyAvailableCredentials) {}

PasskeysParameters::PasskeysParameters(std::string domain, bool preferImmediatelyAvailableCredentials)
    : PasskeysParameters(std::move(domain), std::nullopt, preferImmediatelyAvailableCredentials) {}

}  // namespace vornik::sdk::passkeys
