/*
 * Converts bytes to and from standard padded Base64. One template encodes and one decodes, each
 * instantiated for plain containers and for SecretBytes, so that secret data stays in its wiping
 * storage throughout. Decoding looks each character up in a 256-entry table built at compile time
 * from the alphabet.
 */
#include "vornik/platform/foundation/Base64.h"

#include <array>

namespace vornik::platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
  std::array<std::int8_t, 256> table{};
  // Every byte outside the alphabet, '=' included, maps to -1, so the decoder rejects it.
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kDecode = makeDecodeTable();

template <class Text>
Text encode(const std::uint8_t* bytes, std::size_t length) {
  Text out;
  // Four characters for each three bytes, rounded up: 5 bytes reserve 8.
  out.reserve((length + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  if (const std::size_t rest = length - i; rest > 0) {
    // One leftover byte gives two characters and "==", and two bytes give three characters and
    // "=": "f" becomes "Zg==".
    const std::uint32_t n = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

template <class Bytes>
std::optional<Bytes> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // Only the last one or two characters count as padding. In "Z===" the third '=' therefore goes
  // through the table and is rejected. Empty text skips the loop and decodes to no bytes.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::uint32_t n = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const auto c = static_cast<unsigned char>(text[i + j]);
      // Padding positions add zero bits, so that the surviving bytes still line up.
      if (last && j >= 4 - padding) {
        n <<= 6;
        continue;
      }
      const int v = kDecode[c];
      if (v < 0) return std::nullopt;
      n = (n << 6) | static_cast<std::uint32_t>(v);
    }
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (!last || padding < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (!last || padding < 1) out.push_back(static_cast<std::uint8_t>(n));
    // Bits below the last encoded byte must be zero in a canonical encoding.
    if (last && ((padding == 1 && (n & 0xFF) != 0) || (padding == 2 && (n & 0xFFFF) != 0))) return std::nullopt;
  }
  return out;
}

}  // namespace

std::string base64Encode(const std::uint8_t* bytes, std::size_t length) { return encode<std::string>(bytes, length); }

std::string base64Encode(std::string_view bytes) {
  // The characters of the view are read as raw bytes.
  return base64Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string base64Encode(const std::vector<std::uint8_t>& bytes) { return base64Encode(bytes.data(), bytes.size()); }

SecretBytes base64EncodeSecret(std::span<const std::uint8_t> bytes) {
  return encode<SecretBytes>(bytes.data(), bytes.size());
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
  return decode<std::vector<std::uint8_t>>(text);
}

std::optional<SecretBytes> base64DecodeSecret(std::string_view text) { return decode<SecretBytes>(text); }

}  // namespace vornik::platform
