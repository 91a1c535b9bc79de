// Built into the library and into the build tool that enciphers the constant texts, so it uses
// nothing but the standard library and the settings.
#include "vornik/telemetry/crypto/StringCipher.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "vornik/telemetry/DfpSettings.h"

namespace vornik::dfp {

// Resets both indexes, fills S with 0..255, then mixes it with the key in the RC4 key-schedule
// way. The state mask is XORed in after mixing, so any two states keyed alike, including
// encipherString's and decipherString's, match byte for byte.
bool StringCipher::scheduleKey(const std::uint8_t* key, std::size_t keyLength) {
  if (key == nullptr || keyLength == 0) return false;
  i = 0;
  j = 0;
  for (std::size_t k = 0; k < S.size(); ++k) S[k] = static_cast<std::uint8_t>(k);
  std::size_t mix = 0;
  for (std::size_t k = 0; k < S.size(); ++k) {
    // The key repeats cyclically: with a 5-byte key, k = 7 uses key[2].
    mix = (mix + S[k] + key[k % keyLength]) % 256;
    std::swap(S[k], S[mix]);
  }
  for (std::size_t k = 0; k < S.size(); ++k) S[k] ^= settings::kStateMask[k];
  return true;
}

// Produces RC4 output bytes from i, j and S, which persist across calls. A 40-byte run split into
// 3 and 37 bytes therefore yields the same keystream. A refused call returns before touching the
// state.
std::size_t StringCipher::applyKeystream(const std::uint8_t* input, std::uint8_t* output, std::size_t count) {
  if (input == nullptr || output == nullptr || count == 0) return 0;
  for (std::size_t k = 0; k < count; ++k) {
    i = (i + 1) % 256;
    j = (j + S[i]) % 256;
    std::swap(S[i], S[j]);
    // Each byte of S is at most 255, so the sum is at most 510, and the mod keeps the index within
    // the table.
    output[k] = input[k] ^ S[(S[i] + S[j]) % 256];
  }
  return count;
}

char* decipherString(const std::uint8_t* stored) {
  return decipherString(stored, std::numeric_limits<std::size_t>::max());
}

char* decipherString(const std::uint8_t* stored, std::size_t available) {
  // Every form needs at least a marker and one length byte, so fewer than 2 available bytes cannot
  // be parsed.
  if (stored == nullptr || available < 2) return nullptr;
  std::size_t length = 0;
  std::size_t start = 0;
  if (stored[0] == 0xFF) {
    length = stored[1];
    start = 2;
    if (length == 0) return nullptr;
  } else if (stored[0] == 0xFE) {
    if (available < 3) return nullptr;
    // The length is little-endian: bytes 0x2C, 0x01 give 0x2C + 0x01*256 = 300.
    length = static_cast<std::size_t>(stored[1]) | static_cast<std::size_t>(stored[2]) << 8;
    start = 3;
    if (length == 0 || length > 65534) return nullptr;
  } else {
    return nullptr;
  }
  // The earlier checks keep start at or below available, so this subtraction cannot wrap. With the
  // unbounded overload, available is SIZE_MAX and this check never refuses.
  if (available - start < length) return nullptr;
  auto* text = static_cast<char*>(std::malloc(length + 1));
  if (text == nullptr) return nullptr;
  StringCipher cipher;
  // A new cipher keyed from the start means every call reads the keystream from its first byte,
  // just as encipherString wrote it.
  cipher.scheduleKey(settings::kStringKey.data(), settings::kStringKey.size());
  cipher.applyKeystream(stored + start, reinterpret_cast<std::uint8_t*>(text), length);
  text[length] = '\0';
  return text;
}

void wipeText(char* text) {
  if (text == nullptr) return;
  // Volatile stores: the compiler may not drop a wipe of memory that is freed afterwards.
  for (volatile char* p = text; *p != '\0'; ++p) *p = '\0';
}

void freeText(char* text) { std::free(text); }

std::vector<std::string> splitList(const std::uint8_t* stored) {
  return splitList(stored, std::numeric_limits<std::size_t>::max());
}

// The loop runs while begin <= size, so the piece after the last '|' is still read. Empty pieces
// are dropped: "a||b|" gives {"a", "b"}.
std::vector<std::string> splitList(const std::uint8_t* stored, std::size_t available) {
  std::vector<std::string> items;
  const DecipheredText text(decipherString(stored, available));
  if (!text) return items;
  const std::string_view all(text.get());
  std::size_t begin = 0;
  while (begin <= all.size()) {
    std::size_t end = all.find('|', begin);
    if (end == std::string_view::npos) end = all.size();
    if (end > begin) items.emplace_back(all.substr(begin, end - begin));
    begin = end + 1;
  }
  return items;
}

std::vector<std::uint8_t> encipherString(std::string_view plaintext) {
  // The 65534 upper limit matches the range that decipherString accepts for the 0xFE form.
  if (plaintext.empty() || plaintext.size() > 65534) return {};
  std::vector<std::uint8_t> stored;
  if (plaintext.size() <= 255) {
    stored = {0xFF, static_cast<std::uint8_t>(plaintext.size())};
  } else {
    // The length is stored little-endian: 256 bytes become FE 00 01.
    stored = {0xFE, static_cast<std::uint8_t>(plaintext.size() & 0xFF), static_cast<std::uint8_t>(plaintext.size() >> 8)};
  }
  const std::size_t start = stored.size();
  stored.resize(start + plaintext.size());
  StringCipher cipher;
  cipher.scheduleKey(settings::kStringKey.data(), settings::kStringKey.size());
  cipher.applyKeystream(reinterpret_cast<const std::uint8_t*>(plaintext.data()), stored.data() + start, plaintext.size());
  return stored;
}

}  // namespace vornik::dfp
