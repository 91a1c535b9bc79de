// The telemetry library's own stream cipher, the stored form of its enciphered constant texts,
// and the small text routines around them.
//
// The cipher is the RC4 key schedule and output step, with the library's state mask XORed into
// the state table after every key schedule. Enciphered texts are stored as a marker byte, a
// length and the data: 0xFF, one length byte (1..255), data; or 0xFE, a 16-bit little-endian
// length (1..65534), data. The data is the plaintext XORed with the keystream of a state freshly
// keyed with the library's string key table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>


namespace vornik::dfp {

/// One keystream: two indexes and the 256-byte state table.
struct StringCipher {
  std::size_t i = 0;
  std::size_t j = 0;
  std::array<std::uint8_t, 256> S{};

  /// Resets and keys the state with `keyLength` bytes at `key`, then applies the state mask.
  /// False (state unchanged) when the key is null or its length is 0.
  bool scheduleKey(const std::uint8_t* key, std::size_t keyLength);
  /// output[k] = input[k] XOR the next keystream byte, for `count` bytes (input and output may
  /// be the same buffer). Answers the count processed: 0 when a buffer is null or the count is 0.
  std::size_t applyKeystream(const std::uint8_t* input, std::uint8_t* output, std::size_t count);
};

/// Deciphers a stored text into a new NUL-terminated text that the caller releases with
/// freeText. Nothing (null) for a null pointer, another marker or a length out of range. The
/// stored text is trusted to be as long as its length field says; use the bounded overload for
/// bytes of unknown origin. Any thread.
char* decipherString(const std::uint8_t* stored);
/// As above for the `available` bytes at `stored`: also nothing when the length field asks for
/// more bytes than there are.
char* decipherString(const std::uint8_t* stored, std::size_t available);

/// Overwrites the characters of `text` up to its terminator with zero bytes; nothing for null.
void wipeText(char* text);
/// Releases a text from decipherString; nothing for null.
void freeText(char* text);

/// Owner of a deciphered text: released with freeText.
struct TextDeleter {
  void operator()(char* text) const { freeText(text); }
};
using DecipheredText = std::unique_ptr<char, TextDeleter>;

/// Deciphers a stored list and splits it at "|", skipping empty pieces. Empty when the text
/// cannot be deciphered. The bounded overload is as for decipherString.
std::vector<std::string> splitList(const std::uint8_t* stored);
std::vector<std::string> splitList(const std::uint8_t* stored, std::size_t available);

/// The stored form of `plaintext` (1..65534 bytes; 0xFF form up to 255 bytes), for the build step
/// that enciphers the constant texts and for tests. Empty for a plaintext out of that range.
std::vector<std::uint8_t> encipherString(std::string_view plaintext);

}  // namespace vornik::dfp
