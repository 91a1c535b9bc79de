// OpenSSL objects with owners, and the library's error text. Internal to VornikPlatform.
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

#include "vornik/platform/crypto/CryptoError.h"
#include "vornik/platform/foundation/COwned.h"

namespace vornik::platform::crypto::internal {

using CipherContext = COwned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using PKey = COwned<EVP_PKEY, EVP_PKEY_free>;
using MdContext = COwned<EVP_MD_CTX, EVP_MD_CTX_free>;
using Bio = COwned<BIO, BIO_free>;
using X509Certificate = COwned<X509, X509_free>;
using X509Store = COwned<X509_STORE, X509_STORE_free>;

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
  auto text = detail.empty() ? std::string(what) : std::string(what) + ": " + detail;
  return cryptoError(CryptoErrorCode::UnderlyingCoreCryptoError, "The cryptographic library failed: " + text, text);
}

}  // namespace vornik::platform::crypto::internal
