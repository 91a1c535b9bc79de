#include "vornik/platform/crypto/CryptoError.h"

namespace vornik::platform::crypto {

Error cryptoError(CryptoErrorCode code, const std::string& detail) {
  Error::UserInfo info;
  if (!detail.empty()) info.emplace_back("UnderlyingError", detail);
  return Error(kCryptoErrorDomain, static_cast<std::int64_t>(code), std::move(info));
}

}  // namespace vornik::platform::crypto
