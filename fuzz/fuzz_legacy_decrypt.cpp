// Lenient decryption of data left by an earlier install, on arbitrary blobs and keys: it answers
// valid UTF-8 text or nothing, never crashes, and agrees with the raising decryption. The input is
// also sealed as plaintext under a fixed key, so that the reading after a successful open (the
// UTF-8 check) sees fuzzer-made bytes: mutated blobs almost never pass the tag.
//
// Input: one byte giving the key length (modulo 41), the key, then the sealed blob.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vornik/native-utils/VornikEncryptionManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> input(data, size);
  const std::size_t keyLength = std::min<std::size_t>(input[0] % 41, size - 1);
  const auto key = input.subspan(1, keyLength);
  const auto blob = input.subspan(1 + keyLength);

  auto& manager = vornik::native::VornikEncryptionManager::shared();
  const auto text = manager.decryptDataFromLegacyInstall(blob, key);
  std::optional<vornik::platform::Error> error;
  const auto plainText = manager.decryptDataWithEncryptedData(
      vornik::platform::Data(std::vector<std::uint8_t>(blob.begin(), blob.end())),
      vornik::platform::Data(std::vector<std::uint8_t>(key.begin(), key.end())), &error);
  // Both see the same outcome; text is only ever answered for bytes that did decrypt.
  if (plainText.has_value() == error.has_value()) std::abort();
  if (text && (!plainText || std::vector<std::uint8_t>(text->begin(), text->end()) != plainText->vector())) std::abort();

  static const std::vector<std::uint8_t> kFixedKey(32, 0x5a);
  const auto sealed = manager.encryptData(input, kFixedKey);
  const auto opened = manager.decryptDataFromLegacyInstall(sealed, kFixedKey);
  const auto exactSecret = manager.decryptData(sealed, kFixedKey);
  const std::vector<std::uint8_t> exact(exactSecret.begin(), exactSecret.end());
  if (exact != std::vector<std::uint8_t>(input.begin(), input.end())) std::abort();
  // Text is answered exactly when the plaintext is valid UTF-8, and then it is the plaintext.
  if (opened && std::vector<std::uint8_t>(opened->begin(), opened->end()) != exact) std::abort();
  if (!opened && std::string_view(reinterpret_cast<const char*>(data), size).find('\0') == std::string_view::npos) {
    bool ascii = true;
    for (std::size_t i = 0; i < size; ++i) ascii = ascii && data[i] < 0x80;
    if (ascii) std::abort();  // plain ASCII is always valid UTF-8
  }
  return 0;
}
