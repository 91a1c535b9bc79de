/*
 * Seals and opens AES-GCM boxes through OpenSSL, keeping the nonce, the ciphertext and the tag in
 * one buffer with the nonce first and the tag last. seal and openParts prepare in the same order:
 * pick the cipher from the key length, check that the text fits OpenSSL's int lengths, then build
 * a context keyed with the nonce. SealedBox only slices its stored buffer, and relies on each path
 * that builds one having checked that the buffer holds at least 28 bytes. Wrong key or box sizes
 * raise described framework errors, a failed tag check raises AuthenticationFailure, and other
 * library failures go through internal::libraryFailure.
 */
#include "vornik/platform/crypto/AesGcm.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>

#include "vornik/platform/crypto/OpenSsl.h"

namespace vornik::platform::crypto::aes_gcm {
namespace {

// 28 bytes is the smallest combined box, one whose ciphertext is empty.
constexpr std::size_t kMinimumCombinedSize = kNonceSize + kTagSize;

// Fetched once: an implicit fetch on every initialisation costs as much as sealing a small value.
const EVP_CIPHER* cipherFor(std::size_t keySize) {
  static EVP_CIPHER* const aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr);
  static EVP_CIPHER* const aes192 = EVP_CIPHER_fetch(nullptr, "AES-192-GCM", nullptr);
  static EVP_CIPHER* const aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  // The key length picks the AES variant, so a 24-byte key selects AES-192. Any other length
  // throws before a context is made. A null fetch result is caught later, in newContext.
  switch (keySize) {
    case 16: return aes128;
    case 24: return aes192;
    case 32: return aes256;
    default: throw keySizeError(keySize, "AES-GCM", "16, 24 or 32");
  }
}

Error shortBoxError(std::size_t size) {
  return cryptoError(CryptoErrorCode::IncorrectParameterSize,
                     "A sealed box of " + std::to_string(size) + " bytes is shorter than its nonce and tag (" +
                         std::to_string(kMinimumCombinedSize) + " bytes)");
}

// OpenSSL's update calls take int lengths, so a size above INT_MAX is refused here instead of
// being cut short by the cast.
int checkedLength(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) {
    throw cryptoError(CryptoErrorCode::IncorrectParameterSize,
                      "A text of " + std::to_string(size) + " bytes is longer than AES-GCM takes at once");
  }
  return static_cast<int>(size);
}

internal::CipherContext newContext(const EVP_CIPHER* cipher, const SymmetricKey& key, const std::uint8_t* nonce,
                                   bool encrypt) {
  if (cipher == nullptr) throw internal::libraryFailure("AES-GCM is not available");
  internal::CipherContext context(EVP_CIPHER_CTX_new());
  // One call sets the cipher, the key, the nonce and the direction. A null context and a failed
  // init both throw.
  if (!context || EVP_CipherInit_ex2(context.get(), cipher, key.bytes().data(), nonce, encrypt ? 1 : 0, nullptr) != 1) {
    throw internal::libraryFailure("AES-GCM initialisation failed");
  }
  return context;
}

SecretBytes openParts(std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> ciphertext,
                                    std::span<const std::uint8_t> tag, const SymmetricKey& key) {
  // The key length and the text size are both checked before any context is made.
  const EVP_CIPHER* cipher = cipherFor(key.bytes().size());
  const int length = checkedLength(ciphertext.size());
  auto context = newContext(cipher, key, nonce.data(), false);
  SecretBytes plainText(ciphertext.size());
  int written = 0;
  // An empty ciphertext skips the update and leaves written at 0, so the final call only checks
  // the tag.
  if (length > 0 && EVP_DecryptUpdate(context.get(), plainText.data(), &written, ciphertext.data(), length) != 1) {
    throw internal::libraryFailure("AES-GCM decryption failed");
  }
  // The expected tag must be set before the final call, because the final call is where GCM
  // compares it. The const_cast is needed because the control call takes a non-const pointer.
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagSize),
                          const_cast<std::uint8_t*>(tag.data())) != 1) {
    throw internal::libraryFailure("AES-GCM tag setting failed");
  }
  int finalLength = 0;
  if (EVP_DecryptFinal_ex(context.get(), plainText.data() + written, &finalLength) != 1) {
    // Clears OpenSSL's error queue so that this expected failure does not stay queued into later
    // calls. The partly filled plain text is dropped along with the throw.
    ERR_clear_error();
    throw cryptoError(CryptoErrorCode::AuthenticationFailure,
                      "The sealed box failed authentication: the key is not the one it was sealed with, or the "
                      "box was changed");
  }
  return plainText;
}

}  // namespace

Nonce Nonce::random() {
  Nonce nonce;
  if (RAND_bytes(nonce.bytes.data(), static_cast<int>(nonce.bytes.size())) != 1) {
    throw internal::libraryFailure("random nonce generation failed");
  }
  return nonce;
}

Nonce Nonce::fromBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kNonceSize) {
    throw cryptoError(CryptoErrorCode::IncorrectParameterSize, "A nonce of " + std::to_string(bytes.size()) +
                                                                   " bytes was given; AES-GCM takes nonces of 12 bytes");
  }
  Nonce nonce;
  std::memcpy(nonce.bytes.data(), bytes.data(), kNonceSize);
  return nonce;
}

SealedBox SealedBox::fromCombined(std::span<const std::uint8_t> combined) {
  if (combined.size() < kMinimumCombinedSize) throw shortBoxError(combined.size());
  return SealedBox(std::vector<std::uint8_t>(combined.begin(), combined.end()));
}

SealedBox SealedBox::fromCombined(std::vector<std::uint8_t>&& combined) {
  if (combined.size() < kMinimumCombinedSize) throw shortBoxError(combined.size());
  return SealedBox(std::move(combined));
}

// These three slices assume combined_ has at least 28 bytes. For a 31-byte box, the nonce is bytes
// 0 to 11, the ciphertext bytes 12 to 14, and the tag bytes 15 to 30.
std::span<const std::uint8_t> SealedBox::nonce() const { return std::span(combined_).first(kNonceSize); }

std::span<const std::uint8_t> SealedBox::ciphertext() const {
  return std::span(combined_).subspan(kNonceSize, combined_.size() - kMinimumCombinedSize);
}

std::span<const std::uint8_t> SealedBox::tag() const { return std::span(combined_).last(kTagSize); }

std::optional<std::vector<std::uint8_t>> SealedBox::combined() const& { return combined_; }

// On an rvalue box the buffer is moved out instead of copied, which leaves the box's own vector
// moved-from.
std::optional<std::vector<std::uint8_t>> SealedBox::combined() && { return std::move(combined_); }

SealedBox seal(std::span<const std::uint8_t> plainText, const SymmetricKey& key, std::optional<Nonce> nonce) {
  const EVP_CIPHER* cipher = cipherFor(key.bytes().size());
  const int length = checkedLength(plainText.size());
  // The key and length checks run first, so a bad key throws before any random bytes are drawn.
  if (!nonce) nonce = Nonce::random();
  // Written in place: nonce, then the ciphertext, then the tag, in one buffer.
  std::vector<std::uint8_t> combined(kMinimumCombinedSize + plainText.size());
  std::memcpy(combined.data(), nonce->bytes.data(), kNonceSize);
  auto context = newContext(cipher, key, nonce->bytes.data(), true);
  // The ciphertext starts right after the nonce and is as long as the plain text. With 3 bytes of
  // plain text it fills bytes 12 to 14, and the tag goes at bytes 15 to 30.
  std::uint8_t* out = combined.data() + kNonceSize;
  int written = 0;
  if (length > 0 && EVP_EncryptUpdate(context.get(), out, &written, plainText.data(), length) != 1) {
    throw internal::libraryFailure("AES-GCM encryption failed");
  }
  int finalLength = 0;
  // The tag is read only after the final call, and it is written straight into the last 16 bytes
  // of the buffer.
  if (EVP_EncryptFinal_ex(context.get(), out + written, &finalLength) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagSize),
                          combined.data() + kNonceSize + plainText.size()) != 1) {
    throw internal::libraryFailure("AES-GCM encryption failed");
  }
  return SealedBox(std::move(combined));
}

SecretBytes open(const SealedBox& box, const SymmetricKey& key) {
  return openParts(box.nonce(), box.ciphertext(), box.tag(), key);
}

SecretBytes openCombined(std::span<const std::uint8_t> combined, const SymmetricKey& key) {
  // The size is checked before openParts looks at the key, so a short box with a wrong-size key
  // reports the size error.
  if (combined.size() < kMinimumCombinedSize) throw shortBoxError(combined.size());
  return openParts(combined.first(kNonceSize), combined.subspan(kNonceSize, combined.size() - kMinimumCombinedSize),
                   combined.last(kTagSize), key);
}

}  // namespace vornik::platform::crypto::aes_gcm
