#pragma once

#include <string>

#include "vornik/shared/Export.h"

namespace vornik::sdk::data {

/// A public token and its kind. Plain record; made by getPublicTokenInfo, whose constructor
/// checks nothing.
class VORNIK_SDK_EXPORT PublicTokenInfo final {
 public:
  PublicTokenInfo(std::string publicToken, bool isTestToken);

  /// The token exactly as the caller gave it.
  const std::string& publicToken() const { return publicToken_; }
  bool isTestToken() const { return isTestToken_; }

 private:
  std::string publicToken_;
  bool isTestToken_;
};

/// Checks a public token against the public-token pattern (the deployment's prefix, "test" or
/// "live", a hyphen and a lower-case UUID; the whole text must match) and classifies it.
/// Throws platform::InvalidArgumentException "Invalid public token provided: <token>" when the
/// token does not match. Thread-safe; the pattern is compiled once per process.
VORNIK_SDK_EXPORT PublicTokenInfo getPublicTokenInfo(const std::string& publicToken);

}  // namespace vornik::sdk::data
