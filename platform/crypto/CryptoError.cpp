/*
 * Builds the framework's errors, each carrying the crypto domain, the numeric code and a
 * description, plus the library's own text when one is given.
 */
#include "vornik/platform/crypto/CryptoError.h"

namespace vornik::platform::crypto {

Error cryptoError(CryptoErrorCode code, std::string description, const std::string& detail) {
  Error::UserInfo info;
  info.emplace_back(kLocalizedDescriptionKey, std::move(description));
  // An empty detail adds no entry, so the user information then holds only the description.
  if (!detail.empty()) info.emplace_back("UnderlyingError", detail);
  return Error(kCryptoErrorDomain, static_cast<std::int64_t>(code), std::move(info));
}

Error keySizeError(std::size_t size, const char* algorithm, const char* sizes) {
  return cryptoError(CryptoErrorCode::IncorrectKeySize, "A key of " + std::to_string(size) + " bytes was given; " +
                                                            algorithm + " takes keys of " + sizes + " bytes");
}

}  // namespace vornik::platform::crypto
