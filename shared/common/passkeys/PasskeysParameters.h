// What the host asks of a passkey request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vornik/shared/Export.h"

namespace vornik::sdk::passkeys {

/// Plain record: held by `std::shared_ptr<const PasskeysParameters>`, compared by identity.
/// Immutable; any thread may read it.
class VORNIK_SDK_EXPORT PasskeysParameters final {
 public:
  /// `domain` is the relying-party identifier; `sessionDurationMinutes` is carried for the host
  /// and never read by the core; `preferImmediatelyAvailableCredentials` (default true) answers
  /// only from credentials available on the device at once. The two-argument forms take an
  /// integer as the duration and a boolean as the flag.
  explicit PasskeysParameters(std::string domain);
  PasskeysParameters(std::string domain, std::int32_t sessionDurationMinutes);
  PasskeysParameters(std::string domain, bool preferImmediatelyAvailableCredentials);
  PasskeysParameters(std::string domain, std::optional<std::int32_t> sessionDurationMinutes,
                     bool preferImmediatelyAvailableCredentials);

  const std::string& domain() const { return domain_; }
  const std::optional<std::int32_t>& sessionDurationMinutes() const { return sessionDurationMinutes_; }
  bool preferImmediatelyAvailableCredentials() const { return preferImmediatelyAvailableCredentials_; }

 private:
  std::string domain_;
  std::optional<std::int32_t> sessionDurationMinutes_;
  bool preferImmediatelyAvailableCredentials_;
};

}  // namespace vornik::sdk::passkeys
