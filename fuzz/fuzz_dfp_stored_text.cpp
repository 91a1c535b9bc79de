// Deciphering and splitting of stored (enciphered) texts of the telemetry library on arbitrary
// bytes: nothing or a text within the stated length, never a read past the given bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vornik/telemetry/crypto/StringCipher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input's size, so that the sanitizer sees any read past it.
  const std::vector<std::uint8_t> stored(data, data + size);
  const vornik::dfp::DecipheredText text(vornik::dfp::decipherString(stored.data(), stored.size()));
  if (text) {
    const std::size_t length = stored[0] == 0xFF ? stored[1] : (stored[1] | stored[2] << 8);
    const std::size_t start = stored[0] == 0xFF ? 2 : 3;
    if (length == 0 || start + length > size || text.get()[length] != '\0') std::abort();
    // Enciphering the plaintext again gives back the stored data (up to a NUL in the plaintext).
    const std::size_t plain = std::strlen(text.get());
    if (plain == length && length <= 255 && stored[0] == 0xFF &&
        vornik::dfp::encipherString(std::string_view(text.get(), plain)) !=
            std::vector<std::uint8_t>(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(start + length))) {
      std::abort();
    }
  }
  for (const auto& item : vornik::dfp::splitList(stored.data(), stored.size())) {
    if (item.empty() || item.find('|') != std::string::npos) std::abort();
  }
  return 0;
}
