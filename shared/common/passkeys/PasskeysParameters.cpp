/*
 * Defines the four constructors. The three shorter ones delegate to the full one, filling in an
 * absent duration and a true preference flag where these are not given.
 */
#include "vornik/shared/common/passkeys/PasskeysParameters.h"

#include <utility>

namespace vornik::sdk::passkeys {

PasskeysParameters::PasskeysParameters(std::string domain, std::optional<std::int32_t> sessionDurationMinutes,
                                       bool preferImmediatelyAvailableCredentials)
    : domain_(std::move(domain)),
      sessionDurationMinutes_(sessionDurationMinutes),
      preferImmediatelyAvailableCredentials_(preferImmediatelyAvailableCredentials) {}

// No duration, and the flag is true.
PasskeysParameters::PasskeysParameters(std::string domain) : PasskeysParameters(std::move(domain), std::nullopt, true) {}

// Any integer, including 0 or a negative one, is kept as the duration unchanged.
PasskeysParameters::PasskeysParameters(std::string domain, std::int32_t sessionDurationMinutes)
    : PasskeysParameters(std::move(domain), std::optional<std::int32_t>(sessionDurationMinutes), true) {}

PasskeysParameters::PasskeysParameters(std::string domain, bool preferImmediatelyAvailableCredentials)
    : PasskeysParameters(std::move(domain), std::nullopt, preferImmediatelyAvailableCredentials) {}

}  // namespace vornik::sdk::passkeys
