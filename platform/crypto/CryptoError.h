// Errors of the cryptography framework: its domain and codes.
#pragma once

#include <cstddef>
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

/// The framework's error: domain kCryptoErrorDomain, the code, and `description` (what was wrong:
/// "A key of 7 bytes was given; AES-GCM takes keys of 16, 24 or 32 bytes") as localized
/// description. `detail`, when not empty, is kept under the user-information key "UnderlyingError"
/// (the library's own error text).
VORNIK_PLATFORM_EXPORT Error cryptoError(CryptoErrorCode code, std::string description, const std::string& detail = {});

/// The error of a key of `size` bytes where `algorithm` takes `sizes` ("16, 24 or 32").
VORNIK_PLATFORM_EXPORT Error keySizeError(std::size_t size, const char* algorithm, const char* sizes);

}  // namespace vornik::platform::crypto
