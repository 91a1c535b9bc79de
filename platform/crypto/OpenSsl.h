// OpenSSL objects with owners, and the library's error text. Internal to VornikPlatform.
#pragma once

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "vornik/platform/crypto/CryptoError.h"

namespace vornik::platform::crypto::internal {

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct PKeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;
using PKey = std::unique_ptr<EVP_PKEY, PKeyDeleter>;
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextDeleter>;

/// The queued OpenSSL errors of this thread as one text, emptying the queue.
inline std::string drainErrors() {
  std::string text;
  while (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

/// The framework's error for a failure of the library, with the library's error text.
inline Error libraryFailure(const char* what) {
  auto detail = drainErrors();
  return cryptoError(CryptoErrorCode::UnderlyingCoreCryptoError, detail.empty() ? what : std::string(what) + ": " + detail);
}

}  // namespace vornik::platform::crypto::internal
