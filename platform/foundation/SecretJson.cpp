/*
 * Reads the wanted members of one JSON object in a single forward pass over the bytes. Members
 * whose name matches a key are decoded into SecretBytes, and every other member is only validated
 * in place. A Reader holds the cursor, the depth limit and a reused name buffer. read() drives
 * readMemberName and then either readValue or skipValue; the scalar readers below those share the
 * cursor. Every failure goes through fail(), so an error message carries a byte offset and no
 * text, and temporary buffers that held number text are cleared with explicit_bzero.
 */
#include "vornik/platform/foundation/SecretJson.h"

#include <locale.h>
#include <string.h>  // explicit_bzero

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/foundation/Utf8.h"

namespace vornik::platform {
namespace {

using Kind = SecretJsonValue::Kind;

// The C locale, for numbers whatever the process's locale says; made once, never freed.
locale_t cLocale() {
  // A function-local static, so the locale is created on the first call only.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// The cursor starts at zero and is never reset, so each Reader serves one call of read().
class Reader {
 public:
  Reader(std::span<const std::uint8_t> text, std::size_t maxDepth) : text_(text), maxDepth_(maxDepth) {}

  // The result has one slot per key, and a slot stays empty unless a member with that name is met.
  std::vector<std::optional<SecretJsonValue>> read(std::span<const std::string_view> keys) {
    std::vector<std::optional<SecretJsonValue>> values(keys.size());
    skipByteOrderMark();
    skipWhitespace();
    if (peek() != '{') fail("the text is no object");
    // The outer object counts as depth 1, so a maxDepth of 0 refuses even "{}".
    if (maxDepth_ == 0) fail("nested too deep");
    ++position_;
    skipWhitespace();
    if (peek() == '}') {
      ++position_;
    } else {
      for (;;) {
        readMemberName(&name_);
        const auto wanted = std::find_if(keys.begin(), keys.end(), [&](std::string_view key) {
          return std::equal(key.begin(), key.end(), name_.begin(), name_.end(),
                            [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
        });
        skipWhitespace();
        if (wanted == keys.end()) {
          // Depth 1 stands for the outer object that holds the skipped value.
          skipValue(1);
        } else {
          values[static_cast<std::size_t>(wanted - keys.begin())] = readValue();
        }
        skipWhitespace();
        // After a comma, readMemberName demands a quote, which is how a trailing comma before '}'
        // is refused.
        if (peek() != ',') break;
        ++position_;
      }
      expect('}', "',' or '}' after a member");
    }
    skipWhitespace();
    // peek() reports a NUL as the end, so any bytes after a NUL that follows the object are
    // ignored.
    if (peek() != kEnd) fail("text after the object");
    return values;
  }

 private:
  // What peek() answers at the end of the text and at a NUL byte, which ends it too.
  static constexpr int kEnd = -1;

  // The string readers index text_ directly and do not use this, so a NUL inside a string is
  // refused as a control character rather than ending the text.
  int peek() const { return position_ < text_.size() && text_[position_] != 0 ? text_[position_] : kEnd; }

  [[noreturn]] void fail(const char* what) const {
    throw InvalidArgumentException("Malformed JSON at byte " + std::to_string(position_) + ": " + what);
  }

  void expect(int c, const char* what) {
    if (peek() != c) fail(what);
    ++position_;
  }

  // A byte-order mark is only recognised at offset 0. One that follows a blank is not '{' and
  // fails in read().
  void skipByteOrderMark() {
    if (text_.empty() || text_[0] != 0xEF) return;
    if (text_.size() < 3 || text_[1] != 0xBB || text_[2] != 0xBF) fail("an incomplete byte-order mark");
    position_ = 3;
  }

  void skipWhitespace() {
    while (position_ < text_.size()) {
      const auto c = text_[position_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++position_;
    }
  }

  // A member name and its colon, decoded into `name` (cleared first), or only checked when null.
  void readMemberName(SecretBytes* name) {
    skipWhitespace();
    expect('"', "a member name");
    // Clearing matters because name_ is reused from one member to the next.
    if (name != nullptr) name->clear();
    readString(name);
    skipWhitespace();
    expect(':', "':' after a member name");
  }

  // Objects and arrays are validated but keep no text. A boolean keeps its literal, copied from
  // the range that skipValue has just passed over.
  SecretJsonValue readValue() {
    SecretJsonValue value;
    const std::size_t start = position_;
    switch (peek()) {
      case '"':
        value.kind = Kind::String;
        ++position_;
        readString(&value.text);
        break;
      case '{':
        value.kind = Kind::Object;
        skipValue(1);
        break;
      case '[':
        value.kind = Kind::Array;
        skipValue(1);
        break;
      case 't':
      case 'f':
        value.kind = Kind::Boolean;
        skipValue(1);
        value.text.assign(text_.begin() + static_cast<std::ptrdiff_t>(start),
                          text_.begin() + static_cast<std::ptrdiff_t>(position_));
        break;
      case 'n':
        value.kind = Kind::Null;
        skipValue(1);
        break;
      default:
        // Any other byte goes to readNumber, which refuses it with "a value expected" when no
        // number starts there.
        value.kind = Kind::Number;
        readNumber(&value.text);
    }
    return value;
  }

  // Checks the value at the cursor in place; `depth` objects and arrays hold it.
  void skipValue(std::size_t depth) {
    // An explicit stack is used instead of recursion, so deep nesting grows this vector rather
    // than the call stack.
    std::vector<bool> open;  // the containers open inside the value, true for an object
    for (;;) {
      skipWhitespace();
      const int c = peek();
      if (c == '{' || c == '[') {
        // Example: with maxDepth 2, {"a":[]} passes (1+0 < 2), but the inner '[' of {"a":[[]]}
        // gives 1+1 >= 2 and fails.
        if (depth + open.size() >= maxDepth_) fail("nested too deep");
        ++position_;
        skipWhitespace();
        // An empty container is closed at once and handled like a scalar by the closing loop
        // below.
        if (peek() == (c == '{' ? '}' : ']')) {
          ++position_;
        } else {
          open.push_back(c == '{');
          // An object's first member name is consumed here, so the next turn of the loop sees a
          // value.
          if (c == '{') readMemberName(nullptr);
          continue;
        }
      } else {
        skipScalar();
      }
      // After a value: close what ends here, then the next element or member, if any.
      for (;;) {
        if (open.empty()) return;
        skipWhitespace();
        if (peek() == ',') {
          ++position_;
          if (open.back()) readMemberName(nullptr);
          break;
        }
        expect(open.back() ? '}' : ']', open.back() ? "',' or '}' after a member" : "',' or ']' after an element");
        open.pop_back();
      }
    }
  }

  void skipScalar() {
    switch (peek()) {
      case '"':
        ++position_;
        readString(nullptr);
        return;
      case 't':
        return skipLiteral("true");
      case 'f':
        return skipLiteral("false");
      case 'n':
        return skipLiteral("null");
      default:
        readNumber(nullptr);
    }
  }

  void skipLiteral(std::string_view literal) {
    // The length check comes first so that std::equal never reads past the end. "nulls" passes
    // here and fails later on the 's'.
    if (text_.size() - position_ < literal.size() ||
        !std::equal(literal.begin(), literal.end(), text_.begin() + static_cast<std::ptrdiff_t>(position_))) {
      fail("an invalid literal");
    }
    position_ += literal.size();
  }

  void skipDigits() {
    while (isDigit(peek())) ++position_;
  }

  // Checks a number; when `rendering` is given, stores the text that nlohmann::json writes for it.
  void readNumber(SecretBytes* rendering) {
    // After a leading '0' no further digits are taken, so in "01" the '1' is left for the caller
    // to refuse.
    const std::size_t start = position_;
    const bool negative = peek() == '-';
    if (negative) ++position_;
    if (peek() == '0') {
      ++position_;
    } else if (isDigit(peek())) {
      skipDigits();
    } else {
      fail("a value expected");
    }
    bool integral = true;
    if (peek() == '.') {
      integral = false;
      ++position_;
      if (!isDigit(peek())) fail("a digit expected after '.'");
      skipDigits();
    }
    if (peek() == 'e' || peek() == 'E') {
      integral = false;
      ++position_;
      if (peek() == '+' || peek() == '-') ++position_;
      if (!isDigit(peek())) fail("a digit expected in the exponent");
      skipDigits();
    }
    const char* first = reinterpret_cast<const char*>(text_.data()) + start;
    const char* last = reinterpret_cast<const char*>(text_.data()) + position_;
    // Integers within 64 bits stay integers; others are read as a double, as nlohmann::json does.
    if (integral) {
      // 24 bytes hold the longest 64-bit value, which has 20 digits plus a sign.
      char digits[24];
      // ptr stays null unless a conversion succeeded, and that marks an integer that does not fit
      // in 64 bits.
      std::to_chars_result written{};
      if (negative) {
        std::int64_t value = 0;
        // Example: "-0" parses to 0 and is written back as "0", matching nlohmann::json.
        const auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc() && end == last) written = std::to_chars(digits, digits + sizeof digits, value);
      } else {
        std::uint64_t value = 0;
        // Example: 18446744073709551616 overflows here and falls through to the double path, which
        // renders it as 1.8446744073709552e+19.
        const auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc() && end == last) written = std::to_chars(digits, digits + sizeof digits, value);
      }
      if (written.ptr != nullptr) {
        if (rendering != nullptr) rendering->assign(digits, written.ptr);
        explicit_bzero(digits, sizeof digits);
        return;
      }
    }
    // strtod_l needs a NUL-terminated string, and text_ is not terminated, so the digits are
    // copied into wiped storage with a 0 appended.
    SecretBytes literal(first, last);
    literal.push_back(0);
    // Using the C locale keeps '.' as the decimal point whatever the process's locale says.
    const double value = strtod_l(reinterpret_cast<const char*>(literal.data()), nullptr, cLocale());
    // Underflow gives a finite zero ("-1e-400" becomes -0.0) and is accepted; only overflow to
    // infinity is refused.
    if (!std::isfinite(value)) fail("a number that overflows a double");
    if (rendering != nullptr) {
      // The number is rendered through nlohmann::json so that the text matches that library's
      // output exactly.
      std::string text = nlohmann::json(value).dump();
      rendering->assign(text.begin(), text.end());
      explicit_bzero(text.data(), text.size());
    }
  }

  // The characters of a string after its opening quote, decoded into `out` when it is given.
  void readString(SecretBytes* out) {
    for (;;) {
      if (position_ >= text_.size()) fail("an unterminated string");
      const std::uint8_t c = text_[position_];
      if (c == '"') {
        ++position_;
        return;
      }
      // This also refuses raw line breaks and NUL bytes inside a string.
      if (c < 0x20) fail("a control character in a string");
      if (c == '\\') {
        ++position_;
        readEscape(out);
        continue;
      }
      const std::size_t length = c < 0x80 ? 1 : utf8Length();
      if (out != nullptr) {
        out->insert(out->end(), text_.begin() + static_cast<std::ptrdiff_t>(position_),
                    text_.begin() + static_cast<std::ptrdiff_t>(position_ + length));
      }
      position_ += length;
    }
  }

  // The length of the well-formed UTF-8 sequence at the cursor.
  std::size_t utf8Length() const {
    // A length of 0 is taken to mean a malformed sequence.
    const std::size_t length = utf8SequenceLength(text_.data() + position_, text_.size() - position_);
    if (length == 0) fail("invalid UTF-8 in a string");
    return length;
  }

  std::uint32_t readHex4() {
    // The check is made up front, so the loop can advance four bytes without testing for the end
    // again.
    if (text_.size() - position_ < 4) fail("an incomplete \\u escape");
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t c = text_[position_++];
      value <<= 4;
      if (isDigit(c)) {
        value |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        fail("an invalid \\u escape");
      }
    }
    return value;
  }

  void readEscape(SecretBytes* out) {
    if (position_ >= text_.size()) fail("an unterminated string");
    const std::uint8_t c = text_[position_++];
    std::uint32_t point = 0;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        point = c;
        break;
      case 'b':
        point = '\b';
        break;
      case 'f':
        point = '\f';
        break;
      case 'n':
        point = '\n';
        break;
      case 'r':
        point = '\r';
        break;
      case 't':
        point = '\t';
        break;
      case 'u':
        point = readHex4();
        if (point >= 0xD800 && point <= 0xDBFF) {
          if (text_.size() - position_ < 2 || text_[position_] != '\\' || text_[position_ + 1] != 'u') {
            fail("a high surrogate without its low one");
          }
          position_ += 2;
          const std::uint32_t low = readHex4();
          if (low < 0xDC00 || low > 0xDFFF) fail("a high surrogate without its low one");
          point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
        } else if (point >= 0xDC00 && point <= 0xDFFF) {
          fail("a low surrogate without its high one");
        }
        break;
      default:
        fail("an invalid escape");
    }
    // The decoded code point is written out as UTF-8. Example: U+00E9 becomes 0xC3 0xA9.
    if (out == nullptr) return;
    if (point < 0x80) {
      out->push_back(static_cast<std::uint8_t>(point));
    } else if (point < 0x800) {
      out->push_back(static_cast<std::uint8_t>(0xC0 | (point >> 6)));
      out->push_back(static_cast<std::uint8_t>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
      out->push_back(static_cast<std::uint8_t>(0xE0 | (point >> 12)));
      out->push_back(static_cast<std::uint8_t>(0x80 | ((point >> 6) & 0x3F)));
      out->push_back(static_cast<std::uint8_t>(0x80 | (point & 0x3F)));
    } else {
      out->push_back(static_cast<std::uint8_t>(0xF0 | (point >> 18)));
      out->push_back(static_cast<std::uint8_t>(0x80 | ((point >> 12) & 0x3F)));
      out->push_back(static_cast<std::uint8_t>(0x80 | ((point >> 6) & 0x3F)));
      out->push_back(static_cast<std::uint8_t>(0x80 | (point & 0x3F)));
    }
  }

  // The reader does not own these bytes, so the caller's buffer must outlive the call.
  std::span<const std::uint8_t> text_;
  std::size_t maxDepth_;
  std::size_t position_ = 0;
  // SecretBytes, so the member names are wiped too when the buffer is freed.
  SecretBytes name_;  // the member name being compared
};

}  // namespace

std::vector<std::optional<SecretJsonValue>> readSecretJsonMembers(std::span<const std::uint8_t> text,
                                                                  std::span<const std::string_view> keys,
                                                                  std::size_t maxDepth) {
  // Each call builds a fresh Reader, so no cursor or name buffer survives from one call to the
  // next.
  return Reader(text, maxDepth).read(keys);
}

}  // namespace vornik::platform
