/*
 * Tests the stored text format at its length limits: 1, 255 and 256 bytes, and 65534 against
 * 65535. It checks every malformed form the bounded decoder must refuse, and that the keystream
 * continues across calls and works in place. It also covers refusal of null or empty arguments,
 * list splitting and text wiping. The "<nothing>" sentinel marks a null result from
 * decipherString.
 */
#include "vornik/telemetry/crypto/StringCipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vornik::dfp {
namespace {

std::string decipheredOf(const std::vector<std::uint8_t>& stored) {
  const DecipheredText text(decipherString(stored.data(), stored.size()));
  return text ? std::string(text.get()) : std::string("<nothing>");
}

TEST(StringCipherTest, StoredFormsRoundTrip) {
  const std::string short1 = "a";
  const std::string short255(255, 'b');
  const std::string long256(256, 'c');
  const std::string long65534(65534, 'd');
  for (const std::string* plaintext : {&short1, &short255, &long256, &long65534}) {
    const auto stored = encipherString(*plaintext);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0], plaintext->size() <= 255 ? 0xFF : 0xFE);
    EXPECT_EQ(stored.size(), plaintext->size() + (plaintext->size() <= 255 ? 2 : 3));
    // The data is not the plaintext, and every call deciphers from a fresh state.
    EXPECT_NE(std::memcmp(stored.data() + stored.size() - plaintext->size(), plaintext->data(), plaintext->size()), 0);
    EXPECT_EQ(decipheredOf(stored), *plaintext);
    // Deciphering the same stored bytes twice gives the same text, since each call keys a new
    // state.
    EXPECT_EQ(decipheredOf(stored), *plaintext);
    const DecipheredText unbounded(decipherString(stored.data()));
    EXPECT_EQ(std::string(unbounded.get()), *plaintext);
  }
  EXPECT_TRUE(encipherString("").empty());
  EXPECT_TRUE(encipherString(std::string(65535, 'e')).empty());
}

TEST(StringCipherTest, LengthFieldsAndMarkers) {
  // 0xFE with a 300-byte length field: 300 bytes deciphered.
  std::vector<std::uint8_t> long300 = {0xFE, 0x2C, 0x01};
  long300.resize(3 + 300, 0x55);
  const DecipheredText text(decipherString(long300.data(), long300.size()));
  ASSERT_TRUE(text);
  // Byte 300 is the terminator written after the 300 deciphered bytes.
  EXPECT_EQ(text.get()[300], '\0');

  // Enough bytes follow the 65535 length field, so its refusal comes from the range check, not
  // from the available-bytes check.
  std::vector<std::uint8_t> max65535 = {0xFE, 0xFF, 0xFF};
  max65535.resize(3 + 65535, 0x55);
  const struct {
    const char* name;
    std::vector<std::uint8_t> stored;
  } kNothing[] = {
      {"0xFF with length 0", {0xFF, 0x00, 0x41}},
      {"0xFE with length 0", {0xFE, 0x00, 0x00, 0x41}},
      {"0xFE with length 65535", max65535},
      {"other marker", {0xFD, 0x01, 0x41}},
      {"marker only", {0xFF}},
      {"0xFE without its second length byte", {0xFE, 0x01}},
      {"shorter than its length", {0xFF, 0x05, 0x41, 0x42}},
      {"empty", {}},
  };
  for (const auto& c : kNothing) EXPECT_EQ(decipheredOf(c.stored), "<nothing>") << c.name;
  EXPECT_EQ(decipherString(nullptr), nullptr);
}

TEST(StringCipherTest, KeystreamIsTheSameInPiecesAndInPlace) {
  const std::uint8_t key[] = {1, 2, 3, 4, 5};
  std::vector<std::uint8_t> input(40);
  for (std::size_t k = 0; k < input.size(); ++k) input[k] = static_cast<std::uint8_t>(k * 7);

  StringCipher whole;
  ASSERT_TRUE(whole.scheduleKey(key, sizeof key));
  // Keying resets both indexes to 0, whatever state came before.
  EXPECT_EQ(whole.i, 0u);
  EXPECT_EQ(whole.j, 0u);
  std::vector<std::uint8_t> once(input.size());
  EXPECT_EQ(whole.applyKeystream(input.data(), once.data(), input.size()), input.size());
  EXPECT_NE(once, input);

  StringCipher pieces;
  ASSERT_TRUE(pieces.scheduleKey(key, sizeof key));
  auto inPlace = input;
  // Three bytes, then 37 more, from one state match the single 40-byte call, because i, j and S
  // carry over between calls.
  EXPECT_EQ(pieces.applyKeystream(inPlace.data(), inPlace.data(), 3), 3u);
  EXPECT_EQ(pieces.applyKeystream(inPlace.data() + 3, inPlace.data() + 3, 37), 37u);
  EXPECT_EQ(inPlace, once);

  // Deciphering is enciphering again from the same key.
  StringCipher back;
  ASSERT_TRUE(back.scheduleKey(key, sizeof key));
  // XORing with the same keystream a second time restores the input.
  back.applyKeystream(once.data(), once.data(), once.size());
  EXPECT_EQ(once, input);
}

TEST(StringCipherTest, RefusesAbsentArguments) {
  StringCipher cipher;
  const std::uint8_t key[] = {9};
  EXPECT_FALSE(cipher.scheduleKey(nullptr, 4));
  EXPECT_FALSE(cipher.scheduleKey(key, 0));
  ASSERT_TRUE(cipher.scheduleKey(key, 1));
  // The copy is compared after the refused calls to show that they left the state alone.
  const StringCipher before = cipher;
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(cipher.applyKeystream(nullptr, buffer, 4), 0u);
  EXPECT_EQ(cipher.applyKeystream(buffer, nullptr, 4), 0u);
  EXPECT_EQ(cipher.applyKeystream(buffer, buffer, 0), 0u);
  EXPECT_EQ(cipher.S, before.S);  // nothing consumed
  EXPECT_EQ(cipher.i, before.i);
}

TEST(StringCipherTest, SplitListSkipsEmptyPieces) {
  const struct {
    const char* list;
    std::vector<std::string> items;
  } kCases[] = {
      {"/a|/b||/c|", {"/a", "/b", "/c"}},
      {"|only|", {"only"}},
      {"one", {"one"}},
      {"||", {}},
  };
  // Each list goes through both overloads, so the bounded and unbounded paths split alike.
  for (const auto& c : kCases) {
    const auto stored = encipherString(c.list);
    EXPECT_EQ(splitList(stored.data(), stored.size()), c.items) << c.list;
    EXPECT_EQ(splitList(stored.data()), c.items) << c.list;
  }
  // 0xFF with length 0 cannot be deciphered, so splitList gives an empty list rather than one
  // empty item.
  const std::uint8_t broken[] = {0xFF, 0x00};
  EXPECT_TRUE(splitList(broken, sizeof broken).empty());
  EXPECT_TRUE(splitList(nullptr).empty());
}

TEST(StringCipherTest, WipeTextZeroesUpToTheTerminator) {
  // The array holds "secret", a NUL, "tail" and a final NUL. Wiping stops at the first NUL and
  // leaves "tail" as it was.
  char text[] = "secret\0tail";
  wipeText(text);
  EXPECT_EQ(std::string(text, 6), std::string(6, '\0'));
  EXPECT_EQ(std::string(text + 7), "tail");
  wipeText(nullptr);
  freeText(nullptr);
}

}  // namespace
}  // namespace vornik::dfp
