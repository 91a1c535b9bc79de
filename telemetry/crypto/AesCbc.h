// AES-256 in CBC mode (FIPS 197, NIST SP 800-38A) of the telemetry library, without padding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vornik/telemetry/crypto/CryptoFailure.h"

struct evp_cipher_ctx_st;

namespace vornik::dfp {

/// An AES-256 key schedule and the current chaining value. Move-only; the key schedule is wiped
/// when the context dies or is initialised again.
class AesContext {
 public:
  AesContext() = default;
  ~AesContext();
  AesContext(AesContext&& other) noexcept;
  AesContext& operator=(AesContext&& other) noexcept;
  AesContext(const AesContext&) = delete;
  AesContext& operator=(const AesContext&) = delete;

  /// The chaining value: the IV after aesInitContext, the last ciphertext block after each
  /// aesCbcEncrypt.
  std::array<std::uint8_t, 16> iv{};

 private:
  friend void aesInitContext(AesContext&, const std::uint8_t*, const std::uint8_t*);
  friend void aesCbcEncrypt(AesContext&, std::uint8_t*, std::size_t);
  evp_cipher_ctx_st* cipher_ = nullptr;
};

/// Expands the 32-byte `key` into `context` and sets its chaining value to the 16-byte `iv`.
/// Raises std::bad_alloc when memory runs out and CryptoFailure when OpenSSL fails; the context is
/// then left uninitialised.
void aesInitContext(AesContext& context, const std::uint8_t* key, const std::uint8_t* iv);

/// Encrypts `length` bytes of `buffer` in place in CBC mode, going on from the context's chaining
/// value, and leaves the last ciphertext block as the new chaining value. No padding is added:
/// `length` must be a multiple of 16; for any other length, or a context never initialised, the
/// buffer is left as it is. Raises CryptoFailure when OpenSSL fails; the buffer's content is then not
/// to be used.
void aesCbcEncrypt(AesContext& context, std::uint8_t* buffer, std::size_t length);

}  // namespace vornik::dfp
