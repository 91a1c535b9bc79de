#include "vornik/platform/crypto/Sha256.h"

#include "vornik/platform/crypto/OpenSsl.h"

namespace vornik::platform::crypto {

// Hashes `data` in one EVP_Digest call with a SHA-256 algorithm fetched once per process. A failed
// fetch, a failed digest or a length other than 32 throws libraryFailure.
std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (md == nullptr || EVP_Digest(data.data(), data.size(), digest.data(), &length, md, nullptr) != 1 ||
      length != digest.size()) {
    throw internal::libraryFailure("SHA-256 failed");
  }
  return digest;
}

}  // namespace vornik::platform::crypto
