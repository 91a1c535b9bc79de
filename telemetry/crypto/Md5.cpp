#include "vornik/telemetry/crypto/Md5.h"

#include <openssl/evp.h>

#include <cstring>

#include "vornik/telemetry/crypto/CryptoFailure.h"

namespace vornik::dfp {

void md5Digest(const void* bytes, std::size_t count, Md5Digest& digest) {
  static const unsigned char kEmpty = 0;
  if (bytes == nullptr) bytes = &kEmpty;
  unsigned int length = 0;
  // MD5 of the default provider cannot fail on valid buffers; a broken OpenSSL installation, or one
  // whose providers lack MD5, can.
  if (EVP_Digest(bytes, count, digest.data(), &length, EVP_md5(), nullptr) != 1 || length != digest.size()) {
    raiseCryptoFailure("MD5 failed");
  }
}

void md5Text(const char* text, std::uint8_t* digest) {
  if (text == nullptr || digest == nullptr) return;
  Md5Digest result;
  md5Digest(text, std::strlen(text), result);
  std::memcpy(digest, result.data(), result.size());
}

}  // namespace vornik::dfp
