// Errors of the cryptography framework: its domain and codes.
#pragma once

#include <cstdint>
#include <string>

#include "vornik/platform/Export.h"
#include "vornik/platform/foundation/Error.h"

namespace vornik::platform::crypto {

/// Domain of every error that the cryptography framework raises.
inline constexpr const char kCryptoErrorDomain[] = "vornik.platform.crypto.CryptoError";

enum class CryptoErrorCode : std::int32_t {
  IncorrectKeySize = 0,           ///< a key of a length the algorithm does not take
  IncorrectParameterSize = 1,     ///< a nonce, tag or sealed box of the wrong length
  AuthenticationFailure = 2,      ///< the tag does not match: wrong key or changed data
  UnderlyingCoreCryptoError = 3,  ///< the cryptographic library itself failed
};

/// The framework's error: domain kCryptoErrorDomain, the code, and no localized description
/// (callers see the platform's default text). `detail`, when not empty, is kept under the
/// user-information key "UnderlyingError" (the library's own error text).
VORNIK_PLATFORM_EXPORT Error cryptoError(CryptoErrorCode code, const std::string& detail = {});

}  // namespace vornik::platform::crypto
