/*
 * Implements Ed25519 keys through OpenSSL. The private key is held as its 32-byte seed, and an
 * OpenSSL key object is rebuilt from that seed for each public-key derivation and each signature.
 * Both private-key constructors store the seed first and then derive the public key, so a
 * constructed private key always carries its public key. Checking a signature answers false
 * instead of raising.
 */
#include "vornik/platform/crypto/Ed25519.h"

#include <openssl/rand.h>

#include <cstring>

#include "vornik/platform/crypto/OpenSsl.h"

namespace vornik::platform::crypto {
namespace {

internal::PKey privateKeyOf(const SecretBytes& seed) {
  // The seed's size is passed as it is, and both constructors only ever supply a 32-byte seed. A
  // null result becomes a library failure.
  internal::PKey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  if (!key) throw internal::libraryFailure("Ed25519 private key construction failed");
  return key;
}

}  // namespace

Ed25519PublicKey Ed25519PublicKey::fromRawRepresentation(std::span<const std::uint8_t> raw) {
  if (raw.size() != kEd25519KeySize) throw keySizeError(raw.size(), "Ed25519", "32");
  Ed25519PublicKey key;
  std::memcpy(key.raw_.data(), raw.data(), kEd25519KeySize);
  return key;
}

bool Ed25519PublicKey::isValidSignature(std::span<const std::uint8_t> signature,
                                        std::span<const std::uint8_t> data) const {
  // A signature of the wrong length is refused before the library is used at all.
  if (signature.size() != kEd25519SignatureSize) return false;
  internal::PKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw_.data(), raw_.size()));
  internal::MdContext context(EVP_MD_CTX_new());
  // Any failed step, including a null key or a null context, makes the answer false instead of
  // raising.
  const bool valid = key && context &&
                     EVP_DigestVerifyInit_ex(context.get(), nullptr, nullptr, nullptr, nullptr, key.get(), nullptr) == 1 &&
                     EVP_DigestVerify(context.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
  // This runs on every path, so a failed check leaves nothing behind in OpenSSL's error queue.
  ERR_clear_error();
  return valid;
}

Ed25519PrivateKey::Ed25519PrivateKey() : seed_(kEd25519KeySize) {
  if (RAND_bytes(seed_.data(), static_cast<int>(seed_.size())) != 1) {
    throw internal::libraryFailure("Ed25519 key generation failed");
  }
  derivePublicKey();
}

Ed25519PrivateKey::Ed25519PrivateKey(Seed, std::span<const std::uint8_t> raw) : seed_(secretCopy(raw)) {
  derivePublicKey();
}

void Ed25519PrivateKey::derivePublicKey() {
  const auto key = privateKeyOf(seed_);
  // length goes in as the size of the buffer and comes back as the number of bytes written. Any
  // result other than 32 bytes is treated as a failure.
  std::size_t length = publicKey_.raw_.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), publicKey_.raw_.data(), &length) != 1 || length != kEd25519KeySize) {
    throw internal::libraryFailure("Ed25519 public key derivation failed");
  }
}

Ed25519PrivateKey Ed25519PrivateKey::fromRawRepresentation(std::span<const std::uint8_t> raw) {
  if (raw.size() != kEd25519KeySize) throw keySizeError(raw.size(), "Ed25519", "32");
  return Ed25519PrivateKey(Seed{}, raw);
}

std::vector<std::uint8_t> Ed25519PrivateKey::signature(std::span<const std::uint8_t> data) const {
  // The OpenSSL key is rebuilt from the seed on every call instead of being kept between calls.
  const auto key = privateKeyOf(seed_);
  internal::MdContext context(EVP_MD_CTX_new());
  std::vector<std::uint8_t> signature(kEd25519SignatureSize);
  std::size_t length = signature.size();
  // The context, the init, the signing and a 64-byte result must all succeed, or a library failure
  // is raised.
  if (!context ||
      EVP_DigestSignInit_ex(context.get(), nullptr, nullptr, nullptr, nullptr, key.get(), nullptr) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &length, data.data(), data.size()) != 1 ||
      length != kEd25519SignatureSize) {
    throw internal::libraryFailure("Ed25519 signing failed");
  }
  return signature;
}

}  // namespace vornik::platform::crypto
