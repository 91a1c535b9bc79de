// The PKCE code challenge and its verifier.
#pragma once

#include <cstdint>
#include <string>

#include "vornik/shared/Export.h"

namespace vornik::sdk::data {

/// Value record. Immutable; any thread may read it.
class VORNIK_SDK_EXPORT PKCECodePair final {
 public:
  PKCECodePair(std::string challenge, std::string verifier);

  const std::string& challenge() const { return challenge_; }
  const std::string& verifier() const { return verifier_; }

  PKCECodePair copy(std::string challenge, std::string verifier) const;

  bool operator==(const PKCECodePair& other) const = default;
  /// 31 * textHash(challenge) + textHash(verifier), wrapping in 32 bits.
  std::int32_t hash() const;
  /// "PKCECodePair(challenge=<challenge>, verifier=<verifier>)".
  std::string toString() const;

 private:
  std::string challenge_;
  std::string verifier_;
};

}  // namespace vornik::sdk::data
